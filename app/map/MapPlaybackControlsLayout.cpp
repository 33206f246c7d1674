/*
 * Places three controls along the bottom edge and lifts the middle one onto its own row when the
 * width is short. The static functions do the arithmetic on plain sizes, and the QLayout overrides
 * feed them the items' size hints, so the height reported and the places given follow the same
 * rule. Items are told apart by position alone. Until all three are present the sizes are zero and
 * nothing is placed.
 */
#include "MapPlaybackControlsLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

MapPlaybackControlsLayout::MapPlaybackControlsLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

MapPlaybackControlsLayout::~MapPlaybackControlsLayout() {
  // The layout owns its items but not their widgets. Unfilled slots are null, which delete
  // ignores.
  for (QLayoutItem* item : items_) delete item;
}

void MapPlaybackControlsLayout::setControls(QWidget* left, QWidget* centre, QWidget* right) {
  for (QWidget* w : {left, centre, right}) addWidget(w);
}

void MapPlaybackControlsLayout::addItem(QLayoutItem* item) {
  // Ownership of the item passes in with the call, so a surplus one is deleted here rather than
  // leaked.
  if (added_ >= 3) {
    delete item;
    return;
  }
  items_[size_t(added_++)] = item;
  invalidate();
}

QLayoutItem* MapPlaybackControlsLayout::itemAt(int index) const {
  return index >= 0 && index < added_ ? items_[size_t(index)] : nullptr;
}

QLayoutItem* MapPlaybackControlsLayout::takeAt(int index) {
  if (index < 0 || index >= added_) return nullptr;
  QLayoutItem* item = items_[size_t(index)];
  // Closing the hole keeps itemAt() contiguous, but it also shifts the roles: taking item 0 makes
  // the old centre the left one. The caller owns the returned item.
  for (int i = index; i + 1 < added_; ++i) items_[size_t(i)] = items_[size_t(i) + 1];
  items_[size_t(--added_)] = nullptr;
  return item;
}

int MapPlaybackControlsLayout::count() const { return added_; }

bool MapPlaybackControlsLayout::fitsOneRow(int width, QSize left, QSize centre, QSize right, int spacing) {
  // The centre stays in the middle of the bounds, so the wider side is reserved twice. At width
  // 400 with sides 40 and 60 and spacing 10, the centre may be 400 - 2 * 70 = 260 wide.
  return centre.width() <= width - 2 * (std::max(left.width(), right.width()) + spacing);
}

int MapPlaybackControlsLayout::heightFor(int width, QSize left, QSize centre, QSize right, int spacing,
                                         int centreHeightAtWidth) {
  if (fitsOneRow(width, left, centre, right, spacing)) return std::max({left.height(), centre.height(), right.height()});
  // Sides 40 and 44 high, spacing 10 and a card 90 high need 44 + 10 + 90 = 144.
  return std::max(left.height(), right.height()) + spacing + centreHeightAtWidth;
}

MapPlaybackControlsLayout::Arrangement MapPlaybackControlsLayout::arrange(const QRect& bounds, QSize left, QSize centre,
                                                                         QSize right, int spacing,
                                                                         int centreHeightAtWidth) {
  Arrangement out;
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge; right()
  // is treated the same way below.
  const int bottom = bounds.bottom() + 1;
  out.left = QRect(bounds.left(), bottom - left.height(), left.width(), left.height());
  out.right = QRect(bounds.right() + 1 - right.width(), bottom - right.height(), right.width(), right.height());
  out.oneRow = fitsOneRow(bounds.width(), left, centre, right, spacing);
  out.height = heightFor(bounds.width(), left, centre, right, spacing, centreHeightAtWidth);
  if (out.oneRow) {
    out.centre = QRect(bounds.left() + (bounds.width() - centre.width()) / 2, bottom - centre.height(), centre.width(),
                       centre.height());
    return out;
  }
  const int width = std::min(bounds.width(), centre.width());
  const int centreBottom = bottom - std::max(left.height(), right.height()) - spacing;
  out.centre = QRect(bounds.left() + (bounds.width() - width) / 2, centreBottom - centreHeightAtWidth, width,
                     centreHeightAtWidth);
  return out;
}

int MapPlaybackControlsLayout::centreHeightAt(int width) const {
  // Reads items_[1] unchecked, so callers first make sure that three items are present.
  return items_[1]->hasHeightForWidth() ? items_[1]->heightForWidth(width) : items_[1]->sizeHint().height();
}

bool MapPlaybackControlsLayout::fitsOneRow(int width) const {
  if (added_ < 3) return true;
  return fitsOneRow(width, items_[0]->sizeHint(), items_[1]->sizeHint(), items_[2]->sizeHint(), spacing());
}

QSize MapPlaybackControlsLayout::sizeHint() const {
  if (added_ < 3) return {0, 0};
  const QSize a = items_[0]->sizeHint(), b = items_[1]->sizeHint(), c = items_[2]->sizeHint();
  return {a.width() + b.width() + c.width() + 2 * spacing(), std::max({a.height(), b.height(), c.height()})};
}

QSize MapPlaybackControlsLayout::minimumSize() const {
  if (added_ < 3) return {0, 0};
  // For controls with a real width the one-row test fails at width 0, so the minimum height covers
  // the stacked form.
  return {items_[0]->sizeHint().width() + items_[2]->sizeHint().width() + spacing(), heightForWidth(0)};
}

int MapPlaybackControlsLayout::heightForWidth(int width) const {
  if (added_ < 3) return 0;
  return heightFor(width, items_[0]->sizeHint(), items_[1]->sizeHint(), items_[2]->sizeHint(), spacing(),
                   centreHeightAt(width));
}

void MapPlaybackControlsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (added_ < 3) return;
  const Arrangement places = arrange(rect, items_[0]->sizeHint(), items_[1]->sizeHint(), items_[2]->sizeHint(),
                                     spacing(), centreHeightAt(rect.width()));
  items_[0]->setGeometry(places.left);
  items_[1]->setGeometry(places.centre);
  items_[2]->setGeometry(places.right);
}
