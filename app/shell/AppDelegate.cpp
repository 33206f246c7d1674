/*
 * Connects application-wide signals to their handlers at construction and shuts the engine down on
 * quit, so the engine must outlive this object.
 */
#include "AppDelegate.h"

#include "core/NativeEngine.h"
#include "history/NativeTaskCenterStore.h"
#include "onboarding/NativeStartupDiagnostics.h"

#include <QApplication>
#include <QWidget>

AppDelegate::AppDelegate(NativeEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
  // Both ends lie outside this object, so this connection does not end with it, unlike the next
  // one.
  connect(&engine, &NativeEngine::scanStarted, &NativeTaskCenterStore::shared(), &NativeTaskCenterStore::rememberScan);
  connect(&engine, &NativeEngine::startupDiagnosticsRequested, this, &NativeStartupDiagnostics::exportReport);
}

void AppDelegate::applicationDidFinishLaunching(QWidget& mainWindow) {
  // Shown first, since a hidden window cannot become active.
  mainWindow.show();
  mainWindow.raise();
  mainWindow.activateWindow();
}

void AppDelegate::applicationWillTerminate() { engine_.shutdown(); }
