/*
 * One pass, arrange(), does both the measuring and the placing, so the height given for a width is
 * the height the rows then take. heightForWidth() runs it without touching the items,
 * setGeometry() runs it for real, and sizeHint() describes a single row instead. The layout owns
 * its items and deletes them with itself.
 */
#include "DSFlowLayout.h"

#include <QWidget>

#include <algorithm>

DSFlowLayout::DSFlowLayout(QWidget* parent, int spacing, int rowSpacing)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

DSFlowLayout::~DSFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void DSFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// The caller owns the item from here on. An index out of range gives nullptr, which is also what
// ends the destructor's loop.
QLayoutItem* DSFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int DSFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize DSFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DSFlowLayout::sizeHint() const {
  // One row of everything, as wide as that, when there is room for it.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? spacing_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void DSFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int DSFlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // An item wider than the row gets the row and no more.
    const QSize size = item->sizeHint().boundedTo(QSize(std::max(area.width(), item->minimumSize().width()), QWIDGETSIZE_MAX));
    // In a width of 100 with spacing 6, items 40 wide stand at 0 and 46; a third would run from 92
    // to 132 and so opens a new row. The first item of a row is never wrapped, however wide, as
    // that would only leave an empty row behind.
    if (x > area.x() && x + size.width() > area.x() + area.width()) {
      x = area.x();
      y += rowHeight + rowSpacing_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + spacing_;
    rowHeight = std::max(rowHeight, size.height());
  }
  const QMargins m = contentsMargins();
  // y already includes the top margin, so only the bottom one is added.
  return y + rowHeight - rect.y() + m.bottom();
}
