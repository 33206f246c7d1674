#pragma once

#include <QWidget>

// The settings window: one instance, opened from the menu, never keeping the program alive
// on its own.
class NativeSettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NativeSettingsWindow(QWidget* parent = nullptr);
  void present();

 protected:
  void paintEvent(QPaintEvent* event) override;
};
