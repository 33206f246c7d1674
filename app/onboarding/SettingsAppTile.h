#pragma once

#include "launcher/NativeLauncherApp.h"

#include <QIcon>
#include <QWidget>

// A quick application's tile in the settings window: its icon, or, when the desktop has none
// for it, its theme colour with its short label; rounded at a quarter of its side.
class SettingsAppTile : public QWidget {
  Q_OBJECT
 public:
  SettingsAppTile(const NativeLauncherApp& app, int side, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NativeLauncherApp app_;
  int side_;
  QIcon icon_;
};
