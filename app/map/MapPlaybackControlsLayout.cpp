#include "MapPlaybackControlsLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

MapPlaybackControlsLayout::MapPlaybackControlsLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

MapPlaybackControlsLayout::~MapPlaybackControlsLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void MapPlaybackControlsLayout::setControls(QWidget* left, QWidget* centre, QWidget* right) {
  for (QWidget* w : {left, centre, right}) addWidget(w);
}

void MapPlaybackControlsLayout::addItem(QLayoutItem* item) {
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
  for (int i = index; i + 1 < added_; ++i) items_[size_t(i)] = items_[size_t(i) + 1];
  items_[size_t(--added_)] = nullptr;
  return item;
}

int MapPlaybackControlsLayout::count() const { return added_; }

bool MapPlaybackControlsLayout::fitsOneRow(int width) const {
  if (added_ < 3) return true;
  const int side = std::max(items_[0]->sizeHint().width(), items_[2]->sizeHint().width());
  return items_[1]->sizeHint().width() <= width - 2 * (side + spacing());
}

QSize MapPlaybackControlsLayout::sizeHint() const {
  if (added_ < 3) return {0, 0};
  const QSize a = items_[0]->sizeHint(), b = items_[1]->sizeHint(), c = items_[2]->sizeHint();
  return {a.width() + b.width() + c.width() + 2 * spacing(), std::max({a.height(), b.height(), c.height()})};
}

QSize MapPlaybackControlsLayout::minimumSize() const {
  if (added_ < 3) return {0, 0};
  return {items_[0]->sizeHint().width() + items_[2]->sizeHint().width() + spacing(), heightForWidth(0)};
}

int MapPlaybackControlsLayout::heightForWidth(int width) const {
  if (added_ < 3) return 0;
  const QSize a = items_[0]->sizeHint(), b = items_[1]->sizeHint(), c = items_[2]->sizeHint();
  if (fitsOneRow(width)) return std::max({a.height(), b.height(), c.height()});
  const int h1 = items_[1]->hasHeightForWidth() ? items_[1]->heightForWidth(width) : b.height();
  return std::max(a.height(), c.height()) + spacing() + h1;
}

void MapPlaybackControlsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (added_ < 3) return;
  const QSize a = items_[0]->sizeHint(), b = items_[1]->sizeHint(), c = items_[2]->sizeHint();
  items_[0]->setGeometry(QRect(rect.left(), rect.bottom() + 1 - a.height(), a.width(), a.height()));
  items_[2]->setGeometry(QRect(rect.right() + 1 - c.width(), rect.bottom() + 1 - c.height(), c.width(), c.height()));
  if (fitsOneRow(rect.width())) {
    items_[1]->setGeometry(
        QRect(rect.left() + (rect.width() - b.width()) / 2, rect.bottom() + 1 - b.height(), b.width(), b.height()));
    return;
  }
  const int h1 = items_[1]->hasHeightForWidth() ? items_[1]->heightForWidth(rect.width()) : b.height();
  const int width = std::min(rect.width(), std::max(b.width(), items_[1]->minimumSize().width()));
  const int bottom = rect.bottom() + 1 - std::max(a.height(), c.height()) - spacing();
  items_[1]->setGeometry(QRect(rect.left() + (rect.width() - width) / 2, bottom - h1, width, h1));
}
