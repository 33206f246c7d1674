#pragma once

#include <QString>

#include <functional>

class NativeEngine;
class QMainWindow;

// The menu bar of the main window. Ctrl stands in for the Command key: Ctrl+1, 0, 2 … 5 bring
// workspaces to the front through the tab-request notification, Ctrl+R reloads the photo
// library, the scan menu starts the two library-wide scans.
class NativeCommands {
 public:
  static void install(QMainWindow& window, NativeEngine& engine, std::function<void()> openSettings);
  // Asks for a tab by raw value; whoever shows the tabs decides what a value means.
  static void requestTab(const QString& raw);
};
