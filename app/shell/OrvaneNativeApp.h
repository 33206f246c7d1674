#pragma once

// The application: the main window "Orvane AI" with the root view and its menus, the settings
// window, and the engine of the core service for the life of the process. Workspaces must be
// registered before it runs.
class OrvaneNativeApp {
 public:
  static constexpr int kMinimumWidth = 1100;
  static constexpr int kMinimumHeight = 700;
  static constexpr int kDefaultWidth = 1380;
  static constexpr int kDefaultHeight = 880;

  // Runs the event loop; needs a QApplication.
  static int main();
};
