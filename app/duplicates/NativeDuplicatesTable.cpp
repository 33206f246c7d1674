/*
 * Shows the duplicate groups as a scrolling column of equally high cards, with card widgets
 * assigned just to the rows near the view and reused as rows leave it. New data enters through
 * applyData, which appends, updates in place or reloads, depending on how the group ids changed.
 * Scrolling and resizing lead to layoutRows, which assigns cards to rows, and then to
 * checkLoadMore, which asks for the next page near the end. A card is either in visible_ under its
 * row or waiting in pool_. The groups must be stored before the scroll range is updated, and the
 * range before the rows are laid out.
 */
#include "NativeDuplicatesTable.h"

#include "DuplicateGroupCellView.h"
#include "DuplicatesAccessibility.h"
#include "NativeDuplicatesStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

NativeDuplicatesTable::NativeDuplicatesTable(QUrl baseURL, Callbacks callbacks, QWidget* parent)
    : QAbstractScrollArea(parent),
      baseURL_(std::move(baseURL)),
      callbacks_(std::move(callbacks)),
      prefetch_([](const QList<QUrl>& urls) { ThumbnailLoader::shared().prefetch(urls); }) {
  DuplicatesAccessibility::install();
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  // An opaque viewport lets a scroll move the pixels already drawn instead of painting anew.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAccessibleName(kAccessibleLabel);
  verticalScrollBar()->setSingleStep(40);
}

// Each row counts with the spacing below it, the last one included. An empty table has height 0,
// without insets, which checkLoadMore takes as nothing to page.
int NativeDuplicatesTable::documentHeight() const {
  return groups_.empty() ? 0 : kInsetTop + rowCount() * (kRowHeight + kRowSpacing) + kInsetBottom;
}

// In document coordinates; layoutRows subtracts the scroll position to place a card.
QRect NativeDuplicatesTable::rowRect(int row) const {
  return QRect(0, kInsetTop + row * (kRowHeight + kRowSpacing), viewport()->width(), kRowHeight);
}

void NativeDuplicatesTable::applyData(const std::vector<DuplicateExactGroup>& groups, bool isCleaning, bool canLoadMore,
                                      bool forceReload) {
  QStringList ids;
  ids.reserve(qsizetype(groups.size()));
  for (const DuplicateExactGroup& group : groups) ids << group.id();
  const qsizetype oldCount = currentIDs_.size();
  const bool oldCleaning = isCleaning_;
  // Paging that becomes possible again clears the memory of the last request, so the same row
  // count may ask once more.
  if (!canLoadMore_ && canLoadMore) lastLoadMoreCount_ = -1;
  canLoadMore_ = canLoadMore;
  isCleaning_ = isCleaning;
  const bool first = !applied_;
  applied_ = true;
  if (!forceReload && !first) {
    // True when the old ids are an unchanged prefix: a, b followed by a, b, c appends, while a, c,
    // b falls through to a reload.
    if (oldCount > 0 && oldCount < ids.size() && ids.mid(0, oldCount) == currentIDs_) {
      // A loaded page: new rows only; the cards on screen keep what they show.
      groups_ = groups;
      currentIDs_ = ids;
      lastLoadMoreCount_ = -1;
      updateScrollRange();
      layoutRows();
      return;
    }
    // With the same ids in the same order the cards are not configured again, so a change inside a
    // group reaches a card on screen through forceReload.
    if (ids == currentIDs_) {
      groups_ = groups;
      if (isCleaning == oldCleaning) return;
      // Pooled cards need no call, since configure gives them the current state when they are
      // reused.
      for (auto& [row, card] : visible_) card->setCleaningDisabled(isCleaning);
      return;
    }
  }
  groups_ = groups;
  currentIDs_ = ids;
  lastLoadMoreCount_ = -1;
  // Row numbers now stand for other groups, so what was warmed before no longer counts.
  lastPrefetchedRow_ = -1;
  reload();
  prefetchAhead(0);
}

// Sends each assigned card to the pool, which makes layoutRows configure the rows in view from the
// new data rather than just move them.
void NativeDuplicatesTable::reload() {
  ++reloads_;
  for (auto& [row, card] : visible_) {
    card->hide();
    pool_.push_back(card);
  }
  visible_.clear();
  updateScrollRange();
  layoutRows();
}

void NativeDuplicatesTable::updateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = viewport()->height();
  bar->setPageStep(page);
  // A shorter document can pull the scroll value back, and Qt then calls scrollContentsBy, which
  // lays out rows at once.
  bar->setRange(0, std::max(0, documentHeight() - page));
}

void NativeDuplicatesTable::layoutRows() {
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const int pitch = kRowHeight + kRowSpacing;
  // Whole division gives the row at the top edge: at a scroll value of kInsetTop + 2 * pitch it is
  // row 2.
  int first = std::max(0, (top - kInsetTop) / pitch);
  int last = std::min(rowCount() - 1, (bottom - kInsetTop) / pitch);
  if (rowCount() == 0) last = -1;
  // Rows that left are released first, so their cards can serve the rows that come in below.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (it->first < first || it->first > last) {
      it->second->hide();
      pool_.push_back(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (int row = first; row <= last; ++row) {
    const QRect r = rowRect(row).translated(0, -top);
    // The top edge can fall in the spacing under the first row, which then shows nothing and needs
    // no card.
    if (r.bottom() < 0 || r.top() > viewport()->height()) continue;
    DuplicateGroupCellView* card = nullptr;
    if (const auto it = visible_.find(row); it != visible_.end()) {
      card = it->second;
    } else {
      if (!pool_.empty()) {
        card = pool_.back();
        pool_.pop_back();
      } else {
        card = new DuplicateGroupCellView(viewport());
      }
      visible_[row] = card;
      // Just a newly assigned card is configured; one that already had this row is merely placed
      // again.
      configure(card, row);
      card->show();
    }
    card->setGeometry(r);
  }
}

void NativeDuplicatesTable::configure(DuplicateGroupCellView* card, int row) {
  // The callbacks read the table's current ones when they fire, so a reused card always
  // reaches the page as it is now.
  QPointer<NativeDuplicatesTable> self(this);
  card->configure(
      groups_[size_t(row)], baseURL_, isCleaning_,
      [self](const DuplicatePhotoItem& item) {
        if (self && self->callbacks_.onPreview) self->callbacks_.onPreview(item);
      },
      [self](const QString& path) {
        if (self && self->callbacks_.onReveal) self->callbacks_.onReveal(path);
      },
      [self](const QStringList& paths) {
        if (self && self->callbacks_.onTrashPaths) self->callbacks_.onTrashPaths(paths);
      });
  prefetchAhead(row);
}

// Warms the rows after fromRow: for row 10, rows 11 to 10 + kPrefetchRows, cut at the end of the
// list. It does nothing while the warmed range still reaches kPrefetchRearm rows ahead, so
// scrolling does not start a batch for each row.
void NativeDuplicatesTable::prefetchAhead(int fromRow) {
  if (lastPrefetchedRow_ >= fromRow + kPrefetchRearm) return;
  const int end = std::min(fromRow + kPrefetchRows + 1, rowCount());
  const int start = fromRow + 1;
  if (start >= end) return;
  lastPrefetchedRow_ = end;
  QList<QUrl> urls;
  auto add = [&](const DuplicatePhotoItem& item) {
    const QUrl url = NativeDuplicatesStore::makeThumbnailURL(baseURL_, item.filePath);
    if (!url.isEmpty()) urls << url;
  };
  for (int row = start; row < end; ++row) {
    const DuplicateExactGroup& group = groups_[size_t(row)];
    add(group.keep);
    // At most five addresses per group: the kept copy and up to four to delete.
    for (size_t i = 0; i < std::min<size_t>(4, group.toDelete.size()); ++i) add(group.toDelete[i]);
  }
  if (!urls.isEmpty() && prefetch_) prefetch_(urls);
}

void NativeDuplicatesTable::checkLoadMore() {
  if (!canLoadMore_) return;
  const int document = documentHeight();
  if (document <= 0) return;
  const int visibleBottom = verticalScrollBar()->value() + viewport()->height();
  // Scrolling near the end gets here many times, so each row count asks once. With 60 rows the
  // first call records 60 and later ones stay quiet until applyData clears the record.
  if (visibleBottom >= document - kLoadMoreDistance && lastLoadMoreCount_ != rowCount()) {
    lastLoadMoreCount_ = rowCount();
    if (callbacks_.onLoadMore) callbacks_.onLoadMore();
  }
}

void NativeDuplicatesTable::scrollContentsBy(int dx, int dy) {
  // The cards on screen move with the pixels already drawn; only what comes into view paints.
  viewport()->scroll(dx, dy);
  // The scroll also moved the child cards; this sets their exact places and swaps those that left
  // the view.
  layoutRows();
  checkLoadMore();
}

void NativeDuplicatesTable::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  layoutRows();
  // A taller viewport can reach the end of the list without any scrolling.
  checkLoadMore();
}

bool NativeDuplicatesTable::viewportEvent(QEvent* event) {
  // The page's canvas between the cards; the cards draw the rest.
  if (event->type() == QEvent::Paint) {
    QPainter p(viewport());
    // The viewport is marked opaque, so Qt clears nothing beforehand and the whole exposed area
    // must be filled here.
    p.fillRect(static_cast<QPaintEvent*>(event)->rect(), DS::Color::canvas.resolve(Appearance::shared().isDark()));
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

std::vector<DuplicateGroupCellView*> NativeDuplicatesTable::onscreenCards() const {
  std::vector<DuplicateGroupCellView*> cards;
  const int top = verticalScrollBar()->value();
  const QRect view(0, top, viewport()->width(), viewport()->height());
  for (const auto& [row, card] : visible_) {
    // visible_ may hold a card whose row is in range but touches the view by its spacing alone.
    if (rowRect(row).intersects(view)) cards.push_back(card);
  }
  return cards;
}

// Returns -1 for a card that has no row, such as one in the pool.
int NativeDuplicatesTable::rowForCard(const DuplicateGroupCellView* card) const {
  for (const auto& [row, shown] : visible_) {
    if (shown == card) return row;
  }
  return -1;
}

// Null when the row has no card at the moment, even if the row exists.
DuplicateGroupCellView* NativeDuplicatesTable::cardAt(int row) const {
  const auto it = visible_.find(row);
  return it == visible_.end() ? nullptr : it->second;
}
