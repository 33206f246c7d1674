#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The QA round of an appearance switched while panels are open: the map with a day's inspector,
// the GPS studio's panel, the all-days list, the trip archive sheet, the memory-map studio and the
// settings window, each snapshotted in light and in dark as the switch happens under it
// (appearance_*.png). The report gives each panel's fill and text lightness after each switch. The
// appearance chosen before the round is put back.
class AppearanceQAProbe {
 public:
  // `window`: the main window, with the map workspace in front.
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
