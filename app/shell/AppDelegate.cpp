#include "AppDelegate.h"

#include "core/NativeEngine.h"

#include <QApplication>
#include <QWidget>

AppDelegate::AppDelegate(NativeEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationDidFinishLaunching(QWidget& mainWindow) {
  mainWindow.show();
  mainWindow.raise();
  mainWindow.activateWindow();
}

void AppDelegate::applicationWillTerminate() { engine_.shutdown(); }
