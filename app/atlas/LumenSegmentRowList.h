#pragma once

#include "design/DSAccessibleItems.h"

#include <QWidget>

#include <optional>

class NativeLumenAtlasStore;

// The telemetry card's list of arcs: a colour stripe, the name, a share bar and the count
// per row. Hovering a row previews its arc everywhere until the pointer leaves the list; a
// click selects the arc.
class LumenSegmentRowList : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  static constexpr qreal kRowHeight = 35;  // 30 of row and 2.5 above and below

  explicit LumenSegmentRowList(NativeLumenAtlasStore& store, QWidget* parent = nullptr);

  // The row's rectangle, or an empty one past the end.
  QRectF rowRect(int index) const;
  std::optional<int> rowAt(const QPointF& point) const;
  // The share bar's filled width for a share: never under 8 points.
  static qreal barWidth(double share) { return std::max(8.0, 74.0 * share); }

  // One button per row for assistive technology: label, count and share; the active row is
  // checked; a press selects the row's arc.
  std::vector<DSAccessibleItem> accessibleItems() const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {220, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void relayout();

  NativeLumenAtlasStore& store_;
  int rows_ = 0;
};
