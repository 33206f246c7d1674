#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's round on the first window as the window manager shows it: the whole
// screen with the window in its frame (first_window.png), with the settings window opened over
// it (first_window_settings.png) and with a confirmation box up (first_window_confirm.png). The
// report gives the screen's available area and each window's frame, and whether each frame
// lies inside that area.
class FirstWindowQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QPointer<QWidget> window, QString outDir);
};
