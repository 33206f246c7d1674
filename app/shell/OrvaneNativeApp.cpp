#include "OrvaneNativeApp.h"

#include "AppDelegate.h"
#include "NativeCommands.h"
#include "NativeRootView.h"
#include "NativeSettingsWindow.h"
#include "OrvaneAppIcon.h"

#include "core/NativeEngine.h"
#include "core/WorkspaceRegistry.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

int OrvaneNativeApp::main() {
  NativeEngine& engine = NativeEngine::shared();
  QApplication::setWindowIcon(OrvaneAppIcon::icon());
  AppDelegate delegate(engine);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvane AI"));
  window.setMinimumSize(kMinimumWidth, kMinimumHeight);
  window.resize(kDefaultWidth, kDefaultHeight);
  window.setCentralWidget(new NativeRootView(engine, WorkspaceRegistry::shared()));

  QPointer<NativeSettingsWindow> settings;
  NativeCommands::install(window, engine, [&settings] {
    if (!settings) {
      settings = new NativeSettingsWindow;
      settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    settings->present();
  });

  delegate.applicationDidFinishLaunching(window);
  const int code = QApplication::exec();
  delete settings;
  return code;
}
