#include "OrvaneNativeApp.h"

#include "AppDelegate.h"
#include "FocusReturn.h"
#include "NativeCommands.h"
#include "NativeRootView.h"
#include "NativeSettingsWindow.h"
#include "OrvaneAppIcon.h"
#include "WebBridge.h"

#include "core/NativeEngine.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSConfirmBox.h"
#include "design/DSFocusRing.h"
#include "design/DSPillButton.h"
#include "design/DSWheelGuard.h"
#include "launcher/NativeAppLauncherStore.h"
#include "map/NativeMapStore.h"
#include "photolibrary/PhotoDialogKit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

int OrvaneNativeApp::main() {
  NativeEngine& engine = NativeEngine::shared();
  QApplication::setWindowIcon(OrvaneAppIcon::icon());
  FocusReturn::install();
  DSFocusRing::install();  // the accent ring around whatever control has the keyboard
  DSWheelGuard::install();  // value controls in scrolling panels leave the wheel to the panel
  // The system album's dialogs lie below the design system: they are handed its pills and box.
  PhotoDialogKit::install(
      [](const QString& title, PhotoDialogKit::Emphasis emphasis) -> QPushButton* {
        return emphasis == PhotoDialogKit::Emphasis::primary ? DSPillButton::primary(title) : DSPillButton::secondary(title);
      },
      [](QWidget* parent, const QString& title, const QString& detail) {
        DSConfirmBox::make({.title = title, .detail = detail, .action = QStringLiteral("好"), .cancel = QString(),
                            .icon = QMessageBox::Warning},
                           parent)
            ->open();
      });
  AppDelegate delegate(engine);
  WebBridge bridge;  // for the life of the program

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvane AI"));
  window.setMinimumSize(kMinimumWidth, kMinimumHeight);
  window.resize(kDefaultWidth, kDefaultHeight);
  // The map store starts its first load as the window shows, before the map is ever opened.
  // And the quick applications of the open-with wheel and the settings window.
  const auto launchTask = [&engine] {
    NativeMapStore::shared().load();
    NativeAppLauncherStore::shared().setBaseUrl(engine.baseURL());
    NativeAppLauncherStore::shared().load();
  };
  auto* root = new NativeRootView(engine, WorkspaceRegistry::shared(), {.bridge = &bridge, .launchTask = launchTask});
  window.setCentralWidget(root);

  QPointer<NativeSettingsWindow> settings;
  const auto openSettings = [&settings, &engine, &window] {
    if (!settings) {
      settings = new NativeSettingsWindow(engine);
      settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    settings->present(&window);
  };
  QObject::connect(root, &NativeRootView::settingsRequested, root, openSettings);
  NativeCommands::install(window, engine, openSettings);

  delegate.applicationDidFinishLaunching(window);
  const int code = QApplication::exec();
  delete settings;
  return code;
}
