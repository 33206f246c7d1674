#pragma once

#include "GalleryChip.h"
#include "GalleryHoverMagnificationSpring.h"

#include <QWidget>

#include <optional>
#include <vector>

// The row of filter chips of the browse mode: glass capsules with label and count; the one
// under the pointer and its neighbours swell, springing as the pointer moves. A click on a
// chip that is not selected chooses it; a click on the selected chip does nothing. In a scroll
// area narrower than the row, the wheel moves the row sideways, the ends that have more chips
// beyond them fade out, and the selected chip is kept in view.
class GalleryChipStrip : public QWidget {
  Q_OBJECT
 public:
  explicit GalleryChipStrip(QWidget* parent = nullptr);

  void setChips(std::vector<GalleryChip> chips);
  const std::vector<GalleryChip>& chips() const { return chips_; }
  std::optional<int> hoveredIndex() const { return hovered_; }
  // The swelling chip `index` shows now, on its way to the one of the hovered index.
  const GalleryHoverMagnificationSpring& magnification(int index) const { return magnifications_.at(size_t(index)); }
  // Where each chip lies at rest.
  std::vector<QRectF> chipRects() const;
  QString toolTipFor(int index) const;
  // Whether chips lie beyond the left or right end of the part in view.
  bool runsPastLeft() const;
  bool runsPastRight() const;

  QSize sizeHint() const override;

 signals:
  void chipChosen(const GalleryChip& chip);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<int> indexAt(QPointF pos) const;
  // The part of the row inside the scroll area's viewport, in the row's coordinates.
  QRect visibleArea() const;
  void paintChips(QPainter& p);
  void setHovered(std::optional<int> index);
  QFont labelFont(bool strong) const;
  QFont countFont(bool selected) const;
  QString countText(const GalleryChip& chip) const;

  std::vector<GalleryChip> chips_;
  std::optional<int> hovered_;
  std::vector<GalleryHoverMagnificationSpring> magnifications_;  // one per chip
};
