#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of the GPS tagging studio: opens it from the map page, then snapshots the
// panel, an opened cluster, the quick look and a position picked on the map.
class MapGPSQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
