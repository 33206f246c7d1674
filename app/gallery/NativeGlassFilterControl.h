#pragma once

#include "GalleryFilterMode.h"

#include <QWidget>

#include <array>
#include <optional>

class DSSpringValue;

// The browse-mode switch of the gallery: a capsule track with a pill that slides under four
// text buttons, one per mode. It fills the width it gets and is 34 high. The selection
// belongs to the caller: a click on another mode slides the pill and reports the mode with
// selectionChanged; setSelection shows a change made elsewhere, sliding the pill too.
class NativeGlassFilterControl : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTrackHeight = 34;
  static constexpr qreal kInset = 3;
  static constexpr qreal kHoveredScale = 1.11;
  static constexpr qreal kAdjacentScale = 1.03;

  explicit NativeGlassFilterControl(GalleryFilterMode selection = GalleryFilterMode::camera, QWidget* parent = nullptr);

  GalleryFilterMode selection() const { return selection_; }
  void setSelection(GalleryFilterMode mode);
  // The mode the pill rests under or slides towards.
  GalleryFilterMode visualSelection() const { return visualSelection_; }
  std::optional<int> hoveredIndex() const { return hoveredIndex_; }

  static int indexOf(GalleryFilterMode mode);
  qreal segmentWidth() const;
  // The pill where it is drawn now (mid-slide while the spring runs).
  QRectF pillRect() const;
  bool isSliding() const;
  // The clickable column of a mode's button.
  QRectF buttonRect(int index) const;
  // A button's target scale for the hovered index (hovered, its neighbours, the rest).
  static qreal buttonScale(int index, std::optional<int> hovered);
  // The scale a button is drawn at now.
  qreal shownButtonScale(int index) const;

  QSize sizeHint() const override;

 signals:
  void selectionChanged(GalleryFilterMode mode);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void choose(GalleryFilterMode mode);
  void slideTo(GalleryFilterMode mode);
  void setHovered(std::optional<int> index);
  int buttonAt(QPointF point) const;

  GalleryFilterMode selection_;
  GalleryFilterMode visualSelection_;
  std::optional<int> hoveredIndex_;
  int pressed_ = -1;
  DSSpringValue* pill_;                  // the pill's position, as a segment index
  std::array<DSSpringValue*, 4> scales_;  // the buttons' hover scales
};
