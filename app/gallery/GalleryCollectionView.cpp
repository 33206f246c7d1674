/*
 * Keeps cards only for the items near the viewport: a layout pass, resize or scroll ends in
 * updateVisibleItems(), which recycles the cards that left and has the owner fill pooled or new
 * ones for the items that came in. Painting works in content coordinates, and the input handlers
 * convert viewport points to them to find the item below. The item count is a copy taken by
 * reloadData() or raised by insertItems(), so a change in the data shows only after one of these.
 * Two timers run on demand, for animation frames and for delayed thumbnail loads, and stop
 * themselves when no visible card needs them.
 */
#include "GalleryCollectionView.h"

#include "GalleryCollectionItem.h"
#include "GalleryScrollActivity.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSAccessibleItems.h"
#include "design/DSFocusRing.h"

#include "thumbnails/ThumbnailLoader.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
// Room around a card for its shadow and its hover scale.
constexpr qreal kCardOverhang = 24;
constexpr int kScanCodeA = 38;  // X keycode of the A key, for layouts and input methods without a Latin A
// Click zones that isInRawZone() lays over a card's top right corner and the middle of its bottom
// edge.
constexpr QSizeF kBadgeZone(84, 34);
constexpr QSizeF kTabZone(108, 40);
}  // namespace

GalleryCollectionView::GalleryCollectionView(ThumbnailLoader& loader, Clock& clock, QWidget* parent)
    : QAbstractScrollArea(parent),
      loader_(loader),
      clock_(clock),
      aspectFill_(new DSSpringValue(DSAnimation::spring(0.18, 0.85), [this] { viewport()->update(); }, this, 1)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  DSFocusRing::drawnBy(this);  // around the card the keys work from
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  // Without tracking, Qt sends move events only while a button is held, and the hover would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(24);
  animationTimer_.setInterval(16);
  animationTimer_.setTimerType(Qt::PreciseTimer);
  connect(&animationTimer_, &QTimer::timeout, this, &GalleryCollectionView::tick);
  // Card looks hold resolved colours; a switch of appearance gives them the new ones.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    for (auto& [index, card] : visible_) card->updateSelectionBorder(false);
  });
  // A thumbnail loaded for any reason (a prefetch, another view) fills the cards waiting for it.
  connect(&loader_, &ThumbnailLoader::imageReady, this, [this](const QString& key, const QImage& image) {
    for (auto& [index, card] : visible_) card->offerImage(key, image);
  });
  // Polls while cards wait; itemWaitsForLoad() starts it.
  loadTimer_.setInterval(50);
  connect(&loadTimer_, &QTimer::timeout, this, &GalleryCollectionView::startWaitingLoads);
  // The painted cards in view, for screen readers.
  DSAccessibleItems::install(this, QAccessible::List, [this] {
    std::vector<DSAccessibleItems::Item> items;
    const qreal top = verticalScrollBar()->value();
    for (const auto& [index, card] : visible_) {
      // From content to viewport coordinates by taking off the scroll position, then to this
      // widget's own by adding the viewport's place in it: content y 500 scrolled by 300 is
      // viewport y 200.
      const QRect frame = itemFrame(index).translated(0, -top).toAlignedRect().translated(viewport()->pos());
      items.push_back({.name = card->accessibleName(),
                       .description = card->accessibleDescription(),
                       .rect = frame,
                       .role = QAccessible::ListItem,
                       .selected = card->isSelected()});
    }
    return items;
  });
}

GalleryCollectionView::~GalleryCollectionView() = default;

// Only stores the count: the cards keep their size until the next layoutNow(), while the Up and
// Down keys step by the new count at once.
void GalleryCollectionView::setGridColumns(int columns) { gridColumns_ = columns; }

// Answers from the spring's target, so it gives the new setting while the cards are still moving
// towards it.
bool GalleryCollectionView::aspectFill() const { return aspectFill_->target() == 1; }

void GalleryCollectionView::setAspectFill(bool fill) {
  aspectFill_->setTarget(fill ? 1 : 0, isVisible() && !Appearance::shared().reduceMotion());
}

qreal GalleryCollectionView::aspectFillProgress() const { return aspectFill_->value(); }
bool GalleryCollectionView::isAspectFillAnimating() const { return aspectFill_->isAnimating(); }

void GalleryCollectionView::setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

int GalleryCollectionView::itemCount() const { return knownCount_; }

// Does not call onSelectionChanged, which is kept for clicks, so the owner can set the selection
// from inside that callback without a loop.
void GalleryCollectionView::setSelectionIndexes(const std::set<int>& indexes) {
  if (indexes == selection_) return;
  selection_ = indexes;
  applySelectionToCards(true);
}

void GalleryCollectionView::applySelectionToCards(bool animated) {
  for (auto& [index, card] : visible_) card->setSelected(selection_.count(index) > 0, animated);
}

// Every card goes back to the pool first, so that each visible item is configured afresh even if
// its index stays the same. The selection empties without a callback.
void GalleryCollectionView::reloadData() {
  while (!visible_.empty()) recycle(visible_.begin()->first);
  selection_.clear();
  // No real range equals this pair, so the layout below reports its range again even when it
  // matches the one before the reload.
  reportedRange_ = {-1, -1};
  // Must be set before the layout pass, which derives the scroll range and the visible items from
  // it.
  knownCount_ = numberOfItems ? std::max(0, numberOfItems()) : 0;
  layoutNow();
  viewport()->update();
}

// Only the end counts, and the count never shrinks here: with 100 items known, a late call for
// [40, 60) leaves 100. Cards already shown keep their index and content, as new items come after
// them.
void GalleryCollectionView::insertItems(int, int to) {
  knownCount_ = std::max(knownCount_, to);
  updateScrollRange();
  updateVisibleItems();
  viewport()->update();
}

// The order matters: the width and column count decide the card size, that size the content height
// and scroll range, and the range may clamp the scroll position that picks the visible cards.
void GalleryCollectionView::layoutNow() {
  layout_.update(viewport()->width(), gridColumns_);
  updateScrollRange();
  updateVisibleItems();
  viewport()->update();
}

QRectF GalleryCollectionView::itemFrame(int index) const { return layout_.itemRect(index); }

QPointF GalleryCollectionView::toContent(QPointF viewportPoint) const {
  return viewportPoint + QPointF(0, verticalScrollBar()->value());
}

int GalleryCollectionView::indexAt(QPoint viewportPoint) const {
  return layout_.indexAt(toContent(viewportPoint), knownCount_);
}

// The view owns the card and hands it to another item after recycling, so callers must not keep
// the pointer across a scroll or reload.
GalleryCollectionItem* GalleryCollectionView::item(int index) const {
  const auto it = visible_.find(index);
  return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<std::pair<int, GalleryCollectionItem*>> GalleryCollectionView::visibleItems() const {
  std::vector<std::pair<int, GalleryCollectionItem*>> out;
  out.reserve(visible_.size());
  for (const auto& [index, card] : visible_) out.emplace_back(index, card.get());
  return out;
}

void GalleryCollectionView::scrollToItem(int index) {
  if (index < 0 || index >= knownCount_) return;
  const QRectF frame = itemFrame(index);
  QScrollBar* bar = verticalScrollBar();
  const int height = viewport()->height();
  // Rounding goes outward so that no fraction of a pixel is cut off: a top at 310.4 scrolls to
  // 310, and a bottom at 910.2 in a viewport 600 high scrolls to 311.
  if (frame.top() < bar->value())
    bar->setValue(int(std::floor(frame.top())));
  else if (frame.bottom() > bar->value() + height)
    bar->setValue(int(std::ceil(frame.bottom() - height)));
}

std::optional<std::pair<int, qreal>> GalleryCollectionView::topItem() const {
  const qreal top = verticalScrollBar()->value();
  const auto [first, last] = layout_.range(top, top + viewport()->height(), knownCount_);
  for (int index = first; index < last; ++index) {
    const QRectF frame = itemFrame(index);
    // Skips items that end exactly at the viewport's top edge or above it. An item at content y
    // 280 with the view scrolled to 300 gives -20.
    if (frame.bottom() > top) return std::pair{index, frame.top() - top};
  }
  return std::nullopt;
}

// The inverse of topItem(): the offset -20 for an item whose top is at 280 scrolls back to 300.
// The scroll bar clamps to its range, so after a change of layout call this once layoutNow() has
// run.
void GalleryCollectionView::placeItem(int index, qreal offset) {
  if (index < 0 || index >= knownCount_) return;
  verticalScrollBar()->setValue(int(std::lround(itemFrame(index).top() - offset)));
}

int GalleryCollectionView::currentItem() const {
  if (keyboardFocusIndex) return *keyboardFocusIndex;
  if (!selection_.empty()) return *selection_.begin();
  return -1;
}

void GalleryCollectionView::updateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int height = viewport()->height();
  bar->setPageStep(height);
  // Content 1500.3 high in a viewport of 600 gives a maximum of 901; content shorter than the
  // viewport gives 0 and cannot scroll.
  bar->setRange(0, std::max(0, int(std::ceil(layout_.contentHeight(knownCount_))) - height));
}

void GalleryCollectionView::recycle(int index) {
  const auto it = visible_.find(index);
  if (it == visible_.end()) return;
  it->second->prepareForReuse();
  reusePool_.push_back(std::move(it->second));
  visible_.erase(it);
  // Otherwise updateHover() would find the index unchanged when this item returns under the
  // pointer, and its new card would never be told of the hover.
  if (hoveredIndex_ == index) hoveredIndex_ = -1;
}

void GalleryCollectionView::updateVisibleItems() {
  // The range reaches one overhang above and below the viewport, so a card just outside it still
  // paints the shadow that spills into view.
  const qreal top = verticalScrollBar()->value() - kCardOverhang;
  const auto [first, last] = layout_.range(top, top + viewport()->height() + 2 * kCardOverhang, knownCount_);
  // Collected first because recycle() erases from visible_, which would invalidate the iterator of
  // a loop over it.
  std::vector<int> leaving;
  for (const auto& [index, card] : visible_)
    if (index < first || index >= last) leaving.push_back(index);
  for (int index : leaving) recycle(index);
  for (int index = first; index < last; ++index) {
    // A card that stays in range keeps its content and is not configured again; only reloadData()
    // forces that.
    if (visible_.count(index)) continue;
    std::unique_ptr<GalleryCollectionItem> card;
    if (!reusePool_.empty()) {
      card = std::move(reusePool_.back());
      reusePool_.pop_back();
    } else {
      card = std::make_unique<GalleryCollectionItem>(*this, loader_, clock_);
    }
    GalleryCollectionItem& shown = *card;
    // Registered before the hooks run, so that item() and itemNeedsDisplay() already find the card
    // when configuring it changes its look.
    visible_.emplace(index, std::move(card));
    if (configureItem) configureItem(shown, index);
    // Not animated: a reused card must not fade from the previous item's selection state to this
    // one's.
    shown.setSelected(selection_.count(index) > 0, false);
    if (willDisplay) willDisplay(shown, index);
  }
  // Small scrolls that leave the range alone stay silent, and an empty range is not reported. The
  // range is stored before the call, so a callback that leads back here does not get the same one
  // twice.
  if (std::pair(first, last) != reportedRange_ && first < last) {
    reportedRange_ = {first, last};
    if (onVisibleRange) onVisibleRange(first, last, scrollDirection_);
  }
}

// Finds the card by its address; one that sits in the pool is not found and causes no repaint. The
// repainted area includes the overhang, since shadow and scale reach beyond the frame.
void GalleryCollectionView::itemNeedsDisplay(const GalleryCollectionItem& card) {
  for (const auto& [index, shown] : visible_) {
    if (shown.get() != &card) continue;
    const QRectF frame = itemFrame(index).adjusted(-kCardOverhang, -kCardOverhang, kCardOverhang, kCardOverhang);
    viewport()->update(frame.translated(0, -verticalScrollBar()->value()).toAlignedRect());
    if (card.isAnimating() && !animationTimer_.isActive()) animationTimer_.start();
    return;
  }
}

void GalleryCollectionView::itemWaitsForLoad() {
  if (!loadTimer_.isActive()) loadTimer_.start();
}

// Cards that stayed in view long enough, or all of them once the scroll settles, load.
void GalleryCollectionView::startWaitingLoads() {
  const bool settled = !GalleryScrollActivity::isScrolling();
  bool waiting = false;
  // The call stands left of the || so that each card gets its turn; the other way round, the first
  // waiting card would short-circuit the rest.
  for (const auto& [index, card] : visible_) waiting = card->startWaitingLoad(settled) || waiting;
  if (!waiting) loadTimer_.stop();
}

void GalleryCollectionView::tick() {
  bool animating = false;
  for (const auto& [index, card] : visible_) {
    // Only cards that still move are repainted, each in its own area, rather than the whole
    // viewport on every frame.
    if (!card->isAnimating()) continue;
    animating = true;
    itemNeedsDisplay(*card);
  }
  if (!animating) {
    animationTimer_.stop();
    viewport()->update();  // the final frame of whatever just settled
  }
}

void GalleryCollectionView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  // From here on the painter takes content coordinates, so itemFrame() can be used as it is.
  p.translate(0, -verticalScrollBar()->value());
  // Hovered cards above plain ones, selected above both, so their shadows and scale spill
  // over the neighbours.
  std::vector<std::pair<int, GalleryCollectionItem*>> cards = visibleItems();
  // Stable, so cards at the same height keep the index order that visibleItems() gives and do not
  // swap places between frames.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const auto& a, const auto& b) { return a.second->shadow().z < b.second->shadow().z; });
  bool animating = false;
  for (const auto& [index, card] : cards) {
    card->paint(p, itemFrame(index));
    animating = animating || card->isAnimating();
  }
  // Where the keys work from, while the grid has the keyboard; with no card to work from yet,
  // the grid itself once the keyboard brought the focus here (the page hands the grid the focus
  // whenever it comes on screen).
  if (hasFocus() && keyboardFocusIndex && item(*keyboardFocusIndex)) {
    // The radius grows by the same 3 pixels as the frame, which keeps the ring parallel to the
    // card's rounded corners.
    DSFocusRing::paint(p, itemFrame(*keyboardFocusIndex).adjusted(-3, -3, 3, 3), GalleryCollectionItem::kCornerRadius + 3);
  } else if (hasFocus() && DSFocusRing::keyboardDriven()) {
    // This ring belongs to the viewport, not the content, and must not move with the scroll.
    p.resetTransform();
    DSFocusRing::paint(p, QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), DS::Radius::inner);
  }
  // Picks up animations that began without a call to itemNeedsDisplay().
  if (animating && !animationTimer_.isActive()) animationTimer_.start();
}

void GalleryCollectionView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void GalleryCollectionView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void GalleryCollectionView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutNow();
}

void GalleryCollectionView::scrollContentsBy(int, int dy) {
  GalleryScrollActivity::markScrolling();
  // Qt passes a negative dy when the bar's value grows, which is a scroll down. Set before
  // updateVisibleItems(), which hands the direction to onVisibleRange.
  if (dy != 0) scrollDirection_ = dy < 0 ? 1 : -1;
  updateVisibleItems();
  // The cards moved under a pointer that may have stood still, so no mouse event will correct the
  // hover.
  updateHover(pointer_);
  viewport()->update();
  if (onScroll) onScroll();
}

// Moves keyboardFocusIndex and reports it; selecting or scrolling to the new item is left to
// onKeyboardMove. With no items, and for keys it has no use for, the event goes to the base class.
void GalleryCollectionView::keyPressEvent(QKeyEvent* event) {
  const int count = knownCount_;
  if (count < 1) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const int current = currentItem();
  const int key = event->key();
  const bool command = event->modifiers() & Qt::ControlModifier;
  if (command && (key == Qt::Key_A || event->nativeScanCode() == kScanCodeA)) {
    keyboardFocusIndex = current >= 0 ? current : 0;
    if (onSelectAll) onSelectAll();
    return;
  }
  if (command && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
    if (onDeleteSelection) onDeleteSelection();
    return;
  }
  int target = 0;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current >= 0 && onPreviewCurrent) onPreviewCurrent(current);
      return;
    case Qt::Key_Space:
      // With nothing to preview yet, Space falls through to moving the focus to the first item.
      if (current >= 0) {
        if (onQuickLookCurrent) onQuickLookCurrent(current);
        return;
      }
      target = 0;
      break;
    case Qt::Key_Escape:
      if (!batchSelectionEnabled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
      }
      if (onExitBatch) onExitBatch();
      return;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = count - 1;
      break;
    case Qt::Key_Left:
      target = current >= 0 ? current - 1 : 0;
      break;
    case Qt::Key_Right:
      target = current >= 0 ? current + 1 : 0;
      break;
    case Qt::Key_Down:
      target = current >= 0 ? current + gridColumns_ : 0;
      break;
    case Qt::Key_Up:
      target = current >= 0 ? current - gridColumns_ : 0;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // With 50 items and 7 columns, Down from 46 gives 53 and lands on 49; Up from 3 gives -4 and
  // lands on 0.
  target = std::clamp(target, 0, count - 1);
  keyboardFocusIndex = target;
  if (onKeyboardMove) onKeyboardMove(target, event->modifiers());
}

// Takes content coordinates. For a card 200 wide and high at the origin, the badge zone covers x
// 116 to 200 and y 0 to 34, the tab zone x 46 to 154 and y 160 to 200.
bool GalleryCollectionView::isInRawZone(int index, QPointF point) const {
  const QRectF frame = itemFrame(index);
  const QRectF badge(QPointF(frame.right() - kBadgeZone.width(), frame.top()), kBadgeZone);
  const QRectF tab(QPointF(frame.center().x() - kTabZone.width() / 2, frame.bottom() - kTabZone.height()), kTabZone);
  return badge.contains(point) || tab.contains(point);
}

void GalleryCollectionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    click(event, 1);
  else
    event->accept();  // the context menu comes with its own event
}

// Qt delivers the first press of a double click as an ordinary one, so click() has already run
// with a count of 1 for it.
void GalleryCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    click(event, 2);
  else
    event->accept();
}

void GalleryCollectionView::click(QMouseEvent* event, int clickCount) {
  const QPointF point = toContent(event->position());
  const int index = layout_.indexAt(point, knownCount_);
  // Read before the selection changes below, so that onCardActivate can tell a click on an already
  // selected card from one that has just selected it.
  const bool wasSelected = selection_.count(index) > 0;
  setFocus(Qt::MouseFocusReason);
  if (index >= 0 && clickCount == 1) {
    const GalleryCollectionItem* card = item(index);
    const QRectF frame = itemFrame(index);
    if (card && card->isOverRawControl(point - frame.topLeft(), frame.size())) {
      card->openRaw();  // the badge and the tab open their own stack's RAW file
      return;
    }
    // Reached when the click missed the control itself but fell in the zone around it. It moves
    // the keyboard focus and leaves the selection and the batch alone.
    if (card && card->hasRaw() && isInRawZone(index, point)) {
      keyboardFocusIndex = index;
      if (onRawPreviewCurrent) onRawPreviewCurrent(index);
      return;
    }
  }
  if (index >= 0) {
    keyboardFocusIndex = index;
    if (batchSelectionEnabled && clickCount == 1) {
      if (onBatchToggle) onBatchToggle(index);
      return;
    }
  }
  // For item 5, a single click passes 5; a second click passes -2 with multiple selection on and 5
  // again with it off. Empty space passes its negative index either way.
  standardMouseDown(clickCount == 1 ? index : (index >= 0 && allowsMultipleSelection_ ? -2 : index),
                    event->modifiers());
  if (clickCount == 1 && index >= 0 && !batchSelectionEnabled && onCardActivate) onCardActivate(index, wasSelected);
  // Also called for empty space, with a negative index.
  if (clickCount == 2 && onDoubleClick) onDoubleClick(index);
}

// The view's own click selection: one item outside batch mode, where Control takes a selected
// item out; a click on empty space empties the selection. The second click of a double click
// in batch mode (index -2) leaves the batch alone.
void GalleryCollectionView::standardMouseDown(int index, Qt::KeyboardModifiers modifiers) {
  if (index == -2) return;
  std::set<int> next;
  if (index >= 0) {
    const bool toggle = modifiers & Qt::ControlModifier;
    // From {2, 5}, a Control click on 5 leaves {2}, and one on 7 gives {2, 5, 7}. With multiple
    // selection off, Control on the selected item leaves the next set empty.
    if (allowsMultipleSelection_ && toggle) {
      next = selection_;
      if (!next.erase(index)) next.insert(index);
    } else if (!(toggle && selection_.count(index))) {
      next = {index};
    }
  }
  // A click that changes nothing, such as one on the sole selected item, neither animates nor
  // notifies.
  if (next == selection_) return;
  selection_ = next;
  applySelectionToCards(true);
  if (onSelectionChanged) onSelectionChanged();
}

void GalleryCollectionView::mouseMoveEvent(QMouseEvent* event) {
  // Remembered so that scrolling and window activation can work out the hover again without a
  // mouse event.
  pointer_ = event->position().toPoint();
  updateHover(pointer_);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void GalleryCollectionView::updateHover(std::optional<QPoint> viewportPoint) {
  // Cards follow the pointer only in the active window, as a tracking area of the key window does.
  const int index = viewportPoint && isActiveWindow() ? indexAt(*viewportPoint) : -1;
  if (index != hoveredIndex_) {
    if (GalleryCollectionItem* old = item(hoveredIndex_)) old->hoverChanged(false);
    hoveredIndex_ = index;
    if (GalleryCollectionItem* now = item(index)) now->hoverChanged(true);
  }
  // Checked on each call, not only when the item changes, because the control covers just part of
  // a card.
  bool hand = false;
  if (const GalleryCollectionItem* card = item(index); card && viewportPoint) {
    const QRectF frame = itemFrame(index);
    hand = card->isOverRawControl(toContent(*viewportPoint) - frame.topLeft(), frame.size());
  }
  if (hand)
    viewport()->setCursor(Qt::PointingHandCursor);
  else
    viewport()->unsetCursor();
}

void GalleryCollectionView::contextMenuEvent(QContextMenuEvent* event) {
  const int index = indexAt(event->pos());
  if (index < 0) {
    // Lets the request go on to the parent widget.
    event->ignore();
    return;
  }
  QMenu* menu = menuBuilder ? menuBuilder(index) : nullptr;
  if (!menu) return;
  // The menu deletes itself once closed, so menuBuilder must return a new one on each call.
  // popup() returns at once, while the menu is still open.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool GalleryCollectionView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    const GalleryCollectionItem* card = item(index);
    if (!card) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const QRectF frame = itemFrame(index);
    const QString text = card->toolTipAt(toContent(help->pos()) - frame.topLeft(), frame.size());
    // Qt hides the tip once the pointer leaves the given rectangle, here the card's frame in
    // viewport coordinates. An empty text shows no tip.
    QToolTip::showText(help->globalPos(), text, viewport(),
                       frame.translated(0, -verticalScrollBar()->value()).toAlignedRect());
    return true;
  }
  if (event->type() == QEvent::Leave) {
    // Forgotten so that a later scroll does not hover a card at a place the pointer has left.
    pointer_.reset();
    updateHover(std::nullopt);
  }
  // Another window in front drops the hover; back in front, the card under the pointer swells again.
  if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowActivate) updateHover(pointer_);
  return QAbstractScrollArea::viewportEvent(event);
}
