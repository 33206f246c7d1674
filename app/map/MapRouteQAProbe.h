#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of the route inspector and playback: selects the day of many stops, snapshots the
// inspector, plays the day back and snapshots a frame of the walk, with the frame rate meanwhile.
class MapRouteQAProbe {
 public:
  static inline const QString kDayID = QStringLiteral("2024-04-12");
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
