/*
 * Shows burst groups as a vertical list and gives cells just to the rows near the viewport.
 * apply() compares a new input with the last one and chooses between a full reload, a re-measure
 * and a state refresh. recomputeOffsets() turns row heights into cumulative tops, and
 * layoutCells() reads those to find the rows in view, move cells to and from the spare list, and
 * start prefetching. Scrolling and resizing end in layoutCells() as well. Cells report a group id,
 * which is looked up in the store when the callback runs.
 */
#include "NativeBurstsTableView.h"

#include "BurstGroupCellView.h"
#include "NativeBurstsStore.h"

#include "design/DS.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

NativeBurstsTableView::NativeBurstsTableView(NativeBurstsStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  // An opaque viewport: scrolling blits it instead of repainting the page behind it.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(24);
  setAccessibleName(QStringLiteral("连拍序列列表"));
}

const std::vector<BurstSequenceGroup>& NativeBurstsTableView::groups() const { return store_.groups(); }

const BurstSequenceGroup* NativeBurstsTableView::resolve(const QString& id) const { return store_.group(id); }

// Heights are measured for a width of at least 640, the same floor apply() and handleResize() use,
// so they agree in a narrower view. A row out of range gets a fixed 244.
qreal NativeBurstsTableView::rowHeight(int row) const {
  const auto& g = groups();
  if (row < 0 || row >= int(g.size())) return 244;
  const auto& group = g[std::size_t(row)];
  return BurstGroupCellView::rowHeight(int(group.frames.size()), input_.expandedGroupIDs.contains(group.id),
                                       std::max(qreal(viewport()->width()), 640.0));
}

// Two rows of heights 200 and 300 give tops 10 and 224 and an end of 524. With the bottom inset
// the content is 552 high, so a 400 high viewport scrolls from 0 to 152.
void NativeBurstsTableView::recomputeOffsets() {
  const auto count = groups().size();
  offsets_.assign(count + 1, 0);
  qreal y = kTopInset;
  for (std::size_t i = 0; i < count; ++i) {
    offsets_[i] = y;
    y += rowHeight(int(i)) + (i + 1 < count ? kSpacing : 0);
  }
  offsets_[count] = y;
  const int total = int(std::ceil(y + kBottomInset));
  verticalScrollBar()->setPageStep(viewport()->height());
  // Shrinking the range can clamp the scroll value, which calls scrollContentsBy() and
  // layoutCells() from inside this line. The offsets must be complete before it.
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

QRect NativeBurstsTableView::rowRect(int row) const {
  // The last offset is the end of the content, not a row. Before any offsets exist the result is
  // an empty rectangle.
  if (row < 0 || row + 1 >= int(offsets_.size())) return {};
  const int top = int(std::round(offsets_[std::size_t(row)])) - verticalScrollBar()->value();
  return QRect(0, top, viewport()->width(), int(std::round(rowHeight(row))));
}

qreal NativeBurstsTableView::scrollY() const { return verticalScrollBar()->value(); }

// The scroll bar clamps to its current range, so the rows must have been measured before a saved
// position can be restored.
void NativeBurstsTableView::setScrollY(qreal y) {
  // An offset of 2 or less is the top anyway.
  if (y > 2) verticalScrollBar()->setValue(int(std::round(y)));
}

void NativeBurstsTableView::setProAvailable(bool available) {
  proAvailable_ = available;
  for (auto& [row, cell] : cells_) cell->setProAvailable(available);
}

void NativeBurstsTableView::apply(const Input& input, bool forceReload) {
  const bool reload = forceReload || input.groupsRevision != lastRevision_;
  const QSet<QString> previousExpanded = input_.expandedGroupIDs;
  const bool expandedChanged = previousExpanded != input.expandedGroupIDs;
  // Kept paths live in the store and are not part of the input, so they are compared with a
  // snapshot from the previous call.
  const bool stateChanged = input.canTrash != input_.canTrash || input.focusedPath != input_.focusedPath ||
                            store_.keptPathsByGroup() != lastKept_;
  input_ = input;
  lastKept_ = store_.keptPathsByGroup();

  if (reload) {
    ++reloads_;
    lastRevision_ = input.groupsRevision;
    // Moves the anchor so far away that the distance test in layoutCells() passes for whichever
    // row comes next.
    lastPrefetchAnchor_ = -999;
    const qreal width = std::max(qreal(viewport()->width()), 640.0);
    lastExpandedColumns_ = BurstGroupCellView::expandedColumns(width);
    lastCollapsedCapacity_ = BurstGroupCellView::collapsedVisibleCountForTableWidth(width);
    // Row numbers may now stand for other groups, so no cell keeps its row. The map is emptied
    // before the offsets change, because a clamped scroll position can lay out cells from there.
    for (auto& [row, cell] : cells_) {
      cell->prepareForReuse();
      cell->hide();
      spare_.push_back(cell);
    }
    cells_.clear();
    recomputeOffsets();
    layoutCells();
    prefetchAround(0);
    return;
  }
  if (expandedChanged) {
    // The ids in one set but not the other: going from {A, B} to {B, C} gives {A, C}.
    const QSet<QString> changed = (previousExpanded - input.expandedGroupIDs) + (input.expandedGroupIDs - previousExpanded);
    // Offsets come first, since configureCell() places a cell with rowRect(), which reads them.
    recomputeOffsets();
    for (auto& [row, cell] : cells_) {
      if (changed.contains(groups()[std::size_t(row)].id)) configureCell(cell, row);
    }
    layoutCells();
  }
  if (stateChanged) {
    for (auto& [row, cell] : cells_) {
      const auto& group = groups()[std::size_t(row)];
      cell->refreshState(store_.keptPaths(group), input_.focusedPath, input_.canTrash);
    }
  }
}

// A reused cell keeps the callbacks it was created with. They therefore capture no row and get the
// group id at each call.
BurstGroupCellView* NativeBurstsTableView::takeCell() {
  if (!spare_.empty()) {
    auto* cell = spare_.back();
    spare_.pop_back();
    return cell;
  }
  auto* cell = new BurstGroupCellView(viewport());
  cell->setProAvailable(proAvailable_);
  cell->thumbnailURLProvider = [this](const QString& path) { return store_.thumbnailURL(path); };
  cell->onToggleExpand = [this](const QString& id) {
    if (onToggleExpandGroup) onToggleExpandGroup(id);
  };
  // Takes the address of the handler and reads it at the click, so a handler assigned after the
  // cell was made still works.
  auto group = [this](GroupFn* fn) {
    return [this, fn](const QString& id) {
      if (const auto* g = resolve(id); g && *fn) (*fn)(*g);
    };
  };
  cell->onEnterPro = [this](const QString& id) {
    const auto* g = resolve(id);
    if (!g) return;
    if (onSaveScrollY) onSaveScrollY(std::max(scrollY(), 0.0));
    if (onEnterPro) onEnterPro(*g);
  };
  cell->onRequestTrash = group(&onRequestTrash);
  cell->onKeepRecommended = group(&onKeepRecommended);
  cell->onKeepAll = group(&onKeepAll);
  cell->onClearKeep = group(&onClearKeep);
  cell->onClickTile = [this](const QString& id, const BurstFrameItem& f, const QRect& r) {
    const auto* g = resolve(id);
    if (!g) return;
    // A handler may make the store replace its groups. The copy keeps the second call on the same
    // group even if the first one did so.
    const BurstSequenceGroup copy = *g;
    if (onFocusFrame) onFocusFrame(copy, f);
    if (onActionPanel) onActionPanel(copy, f, r);
  };
  // A tile's action focuses its frame first; a group that has gone meanwhile drops it.
  auto focusing = [this](FrameFn* fn) {
    return [this, fn](const QString& id, const BurstFrameItem& f) {
      const auto* g = resolve(id);
      if (!g) return;
      const BurstSequenceGroup copy = *g;
      if (onFocusFrame) onFocusFrame(copy, f);
      if (*fn) (*fn)(copy, f);
    };
  };
  cell->onDoubleClickTile = focusing(&onPreview);
  cell->onToggleTileKeep = focusing(&onToggleKeep);
  cell->onRevealTile = [this](const QString& path) {
    if (onReveal) onReveal(path);
  };
  return cell;
}

void NativeBurstsTableView::configureCell(BurstGroupCellView* cell, int row) {
  const auto& group = groups()[std::size_t(row)];
  cell->setGeometry(rowRect(row));
  cell->configure(group, store_.keptPaths(group), input_.focusedPath, input_.expandedGroupIDs.contains(group.id),
                  input_.canTrash);
}

void NativeBurstsTableView::layoutCells() {
  const int count = int(groups().size());
  if (int(offsets_.size()) != count + 1) recomputeOffsets();
  const qreal top = verticalScrollBar()->value();
  const qreal bottom = top + viewport()->height();
  // First row whose bottom lies below the top of the view.
  const auto first = int(std::upper_bound(offsets_.begin(), offsets_.begin() + count, top,
                                          [](qreal y, qreal offset) { return y < offset; }) -
                         offsets_.begin()) -
                     1;
  // With tops 10 and 224, position 230 gives row 1, and position 0 gives -1, raised to 0. A
  // position in the gap below a row still picks that row.
  int from = std::max(first, 0);
  int to = from;
  while (to < count && offsets_[std::size_t(to)] < bottom) ++to;

  // Cells leaving the view are released before new rows ask for one, so takeCell() can hand them
  // straight out again.
  for (auto it = cells_.begin(); it != cells_.end();) {
    if (it->first < from || it->first >= to) {
      it->second->prepareForReuse();
      it->second->hide();
      spare_.push_back(it->second);
      it = cells_.erase(it);
    } else {
      ++it;
    }
  }
  for (int row = from; row < to; ++row) {
    auto found = cells_.find(row);
    if (found == cells_.end()) {
      auto* cell = takeCell();
      cells_[row] = cell;
      configureCell(cell, row);
      cell->show();
    } else {
      found->second->setGeometry(rowRect(row));
    }
  }
  if (to > from) {
    // Rows 4 to 8 have centre 6. Prefetching runs again once the centre is at least two rows from
    // the last anchor, not at every scroll step.
    const int centre = from + (to - from) / 2;
    if (std::abs(centre - lastPrefetchAnchor_) >= 2) {
      lastPrefetchAnchor_ = centre;
      prefetchAround(centre);
    }
  }
}

void NativeBurstsTableView::prefetchAround(int row) {
  const auto& g = groups();
  if (g.empty()) return;
  QList<QUrl> urls;
  // Covers five rows before and eight after: row 10 gives rows 5 to 18, cut to the list. Expanded
  // groups contribute up to 24 frames, collapsed ones up to 6.
  for (int r = std::max(row - 5, 0); r < std::min(row + 9, int(g.size())); ++r) {
    const auto& group = g[std::size_t(r)];
    const std::size_t limit = input_.expandedGroupIDs.contains(group.id) ? 24 : 6;
    for (std::size_t i = 0; i < std::min(group.frames.size(), limit); ++i) {
      const QUrl url = store_.thumbnailURL(group.frames[i].filePath);
      if (!url.isEmpty()) urls << url;
    }
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

std::vector<BurstGroupCellView*> NativeBurstsTableView::visibleCells() const {
  std::vector<BurstGroupCellView*> out;
  for (const auto& [row, cell] : cells_) out.push_back(cell);
  return out;
}

BurstGroupCellView* NativeBurstsTableView::cellForRow(int row) const {
  const auto it = cells_.find(row);
  return it == cells_.end() ? nullptr : it->second;
}

void NativeBurstsTableView::handleResize() {
  const qreal width = std::max(qreal(viewport()->width()), 640.0);
  const int columns = BurstGroupCellView::expandedColumns(width);
  const int capacity = BurstGroupCellView::collapsedVisibleCountForTableWidth(width);
  const bool changed = columns != lastExpandedColumns_ || capacity != lastCollapsedCapacity_;
  lastExpandedColumns_ = columns;
  lastCollapsedCapacity_ = capacity;
  recomputeOffsets();
  // The geometry is set first because the test below reads the cell's new width. A collapsed cell
  // rebuilds its tiles if its capacity differs from the configured one; an expanded cell is
  // configured again.
  for (auto& [row, cell] : cells_) {
    cell->setGeometry(rowRect(row));
    if (changed && !cell->isExpanded() &&
        BurstGroupCellView::collapsedVisibleCountForTableWidth(cell->width()) != cell->lastConfiguredCollapsedCapacity()) {
      cell->configureVisibleTiles();
    } else if (changed && cell->isExpanded()) {
      configureCell(cell, row);
    }
  }
  layoutCells();
}

void NativeBurstsTableView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  handleResize();
}

void NativeBurstsTableView::scrollContentsBy(int dx, int dy) {
  // Cells on screen move with their pixels; only rows coming in are configured and drawn.
  viewport()->scroll(dx, dy);
  // The scroll bar already holds the new value here, so the layout works from the new position.
  layoutCells();
}

// Qt does not clear an opaque viewport, so this fill is what paints the gaps between cells and the
// space below them.
bool NativeBurstsTableView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Paint) {
    QPainter p(viewport());
    p.fillRect(static_cast<QPaintEvent*>(event)->rect(), DS::Color::canvas.current());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
