#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of the map page alone: the newest day as it opens, a chosen day, the whole
// world with the overview, the smallest window with all days and with the busiest day, and the
// trip archive sheet; the report says which pins and trips came from the system photo library.
class MapPageQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
