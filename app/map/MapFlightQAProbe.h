#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of the fly-in: plays it from the map page's globe button, counts its frames,
// replays it with the stills ready and snapshots the window at t = 0, 0.3, 0.6 and 1.0, counts
// the frames of a third play, and skips a fourth with "跳过".
class MapFlightQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
