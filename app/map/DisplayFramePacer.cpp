#include "DisplayFramePacer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

int DisplayFramePacer::preferredFPS() {
  const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
  return screen && screen->refreshRate() >= 100 ? 120 : 60;
}

double DisplayFramePacer::frameInterval() { return 1.0 / preferredFPS(); }

double DisplayFramePacer::mediaTime() {
  static const QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return double(timer.nsecsElapsed()) / 1e9;
}
