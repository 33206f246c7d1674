#pragma once

#include <QObject>

class NativeEngine;
class QWidget;

// Application-level events: bring the main window to the front once launched, and stop the
// core service the program started when it quits. Closing the main window quits, also while
// the settings window is open. It also hands the engine's requests to the modules that serve
// them: started scans to the task center, the diagnostics export to onboarding.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  explicit AppDelegate(NativeEngine& engine, QObject* parent = nullptr);

  void applicationDidFinishLaunching(QWidget& mainWindow);
  void applicationWillTerminate();
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

 private:
  NativeEngine& engine_;
};
