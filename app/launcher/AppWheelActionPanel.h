#pragma once

#include "NativeLauncherApp.h"

#include <QWidget>

#include <vector>

// The floating panel of the open-with wheel: the quick applications as tiles over the action
// row ("文件管理器", "复制路径", "AirDrop", "其他应用"). It paints its items itself and reports
// clicks; what a click does is the overlay's business.
class AppWheelActionPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Action { finder, copyPath, airDrop, otherApps };
  static constexpr int kWidth = 336;
  static constexpr int kHeight = 144;
  static constexpr int kBandHeight = 92;

  explicit AppWheelActionPanel(QWidget* parent = nullptr);

  void configure(const std::vector<NativeLauncherApp>& apps, const QString& fileName, bool dark);
  const std::vector<NativeLauncherApp>& apps() const { return apps_; }
  // Panel coordinates of a tile and of an action button, for hit tests and the menu's place.
  QRect tileRect(int index) const;
  QRect actionRect(Action action) const;

 signals:
  void launchRequested(const NativeLauncherApp& app);
  void actionRequested(AppWheelActionPanel::Action action);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;

 private:
  int itemAt(QPoint point) const;  // tiles 0…n-1, actions from 100, -1 for none

  std::vector<NativeLauncherApp> apps_;
  QString fileName_;
  bool dark_ = true;
  int hovered_ = -1;
};
