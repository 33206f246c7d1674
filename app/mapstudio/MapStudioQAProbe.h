#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of the hand-drawn memory-map studio: selects a located day on the map page, opens
// the studio from the orb, waits for the poster, then snapshots it through an aspect switch,
// night mode, a pin click (the figure walks there and opens its stop), a stroll and the export.
class MapStudioQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir, QString dayID);
};
