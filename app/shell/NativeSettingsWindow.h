#pragma once

#include <QWidget>

class NativeEngine;
class NativeSettingsView;

// The settings window: one instance, opened from the menu (Ctrl+,) or the toolbar's gear,
// never keeping the program alive on its own.
class NativeSettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NativeSettingsWindow(NativeEngine& engine, QWidget* parent = nullptr);
  // Shows the window, or brings it to the front; opened the first time centred over `over`.
  void present(const QWidget* over = nullptr);
  NativeSettingsView& view() const { return *view_; }

 private:
  NativeSettingsView* view_;
};
