#pragma once

#include "DockMagnificationModel.h"
#include "SidebarDockItem.h"

#include <QWidget>

#include <functional>
#include <vector>

class DisplayLink;

// A list of rows that magnify like a dock under the pointer: rows near it grow, slide right
// and push their neighbours apart; a pill marks the selected row and glides to a new one.
// Painted in one pass; the frame clock runs only while something moves. A click reports the
// nearest row's id and leaves the selection to the caller, which sends new items.
class NativeDockMagnificationList : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal rowStride = DockMagnificationModel::kRowStride;
  static constexpr qreal verticalPad = DockMagnificationModel::kTopPad;
  static qreal preferredHeight(int count) { return DockMagnificationModel::preferredHeight(count); }
  // How strongly a row that can do nothing yet is drawn.
  static constexpr qreal kDisabledRowOpacity = 0.4;

  explicit NativeDockMagnificationList(QWidget* parent = nullptr);

  void setItems(const std::vector<SidebarDockItem>& items, bool enabled, std::function<void(const QString&)> onSelect);
  // Hover as if the pointer were at y (none: no pointer); works also when disabled.
  void simulateHoverForQA(std::optional<qreal> y);

  const std::vector<SidebarDockItem>& items() const { return items_; }
  bool isListEnabled() const { return enabled_; }
  const DockMagnificationModel& model() const { return model_; }
  bool isAnimating() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ensureAnimating();
  void stepAnimation(double timestamp);
  void paintRow(QPainter& painter, int row, qreal rowWidth, qreal offset) const;

  std::vector<SidebarDockItem> items_;
  bool enabled_ = true;
  std::function<void(const QString&)> onSelect_;
  DockMagnificationModel model_;
  DisplayLink* link_;
  double lastTick_ = 0;
};
