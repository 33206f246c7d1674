#pragma once

#include "GalleryGridLayout.h"

#include "core/Clock.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class DSSpringValue;
class GalleryCollectionItem;
class QMenu;
class ThumbnailLoader;

// The gallery grid's view: one virtualised, painted scroll area of square cards in a single
// section. It holds no photo data; its data source fills the cards of the visible items.
// It sizes the cards from a requested column count, keeps a selection of item indexes and a
// keyboard focus, and turns keys, clicks and context-menu requests into callbacks; what
// those do to the gallery is its owner's business. Cards of items scrolled out of view are
// reused for the items scrolled in.
class GalleryCollectionView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit GalleryCollectionView(ThumbnailLoader& loader, Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~GalleryCollectionView() override;

  // Data source and display hooks.
  std::function<int()> numberOfItems;
  std::function<void(GalleryCollectionItem&, int)> configureItem;
  std::function<void(GalleryCollectionItem&, int)> willDisplay;
  // The user's clicks changed the selection.
  std::function<void()> onSelectionChanged;
  std::function<void()> onScroll;
  // Items [first, last) came into view (cards' overhang included); direction is the way the
  // grid last scrolled, 1 down or -1 up. Called when the range changes.
  std::function<void(int, int, int)> onVisibleRange;
  std::function<void(int)> onDoubleClick;

  // The owner's callbacks.
  std::function<QMenu*(int)> menuBuilder;
  std::function<void(int, bool)> onCardActivate;  // item, was selected before the click
  std::function<void(int)> onBatchToggle;
  std::function<void(int, Qt::KeyboardModifiers)> onKeyboardMove;
  std::function<void()> onSelectAll;
  std::function<void()> onExitBatch;
  std::function<void(int)> onPreviewCurrent;
  std::function<void(int)> onQuickLookCurrent;
  std::function<void(int)> onRawPreviewCurrent;
  std::function<void()> onDeleteSelection;

  bool batchSelectionEnabled = false;
  std::optional<int> keyboardFocusIndex;

  int gridColumns() const { return gridColumns_; }
  void setGridColumns(int columns);
  // Whether thumbnails fill their square cards or show the whole picture. Every card's image
  // springs between the two; hidden, or with reduced motion, it changes at once.
  bool aspectFill() const;
  void setAspectFill(bool fill);
  // 1 filling, 0 whole, in between while the cards change.
  qreal aspectFillProgress() const;
  bool isAspectFillAnimating() const;
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows);

  const std::set<int>& selectionIndexes() const { return selection_; }
  bool hasSelection() const { return !selection_.empty(); }
  // Replaces the selection; the cards follow with animation.
  void setSelectionIndexes(const std::set<int>& indexes);

  int itemCount() const;
  void reloadData();
  // Items [from, to) were added at the end of the list.
  void insertItems(int from, int to);
  // Runs the layout pass now (the column rule and the visible cards).
  void layoutNow();
  const GalleryGridLayout& gridLayout() const { return layout_; }
  QRectF itemFrame(int index) const;  // content coordinates
  int indexAt(QPoint viewportPoint) const;
  GalleryCollectionItem* item(int index) const;  // the card of a visible item, or null
  std::vector<std::pair<int, GalleryCollectionItem*>> visibleItems() const;
  // Scrolls the least distance that shows the item whole.
  void scrollToItem(int index);
  // The first item in view and how far its top sits below the viewport's top edge (negative
  // when it is partly scrolled out); nothing when no item is in view.
  std::optional<std::pair<int, qreal>> topItem() const;
  // Scrolls so that the item's top sits that far below the viewport's top edge, as far as the
  // content allows.
  void placeItem(int index, qreal offset);
  // The item the keys work from: the focus, else the smallest selected item, else -1.
  int currentItem() const;

  // Cards tell the view they changed, or that they wait to load their thumbnail.
  void itemNeedsDisplay(const GalleryCollectionItem& item);
  void itemWaitsForLoad();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void click(QMouseEvent* event, int clickCount);
  bool isInRawZone(int index, QPointF contentPoint) const;
  void standardMouseDown(int index, Qt::KeyboardModifiers modifiers);
  void applySelectionToCards(bool animated);
  void updateScrollRange();
  void updateVisibleItems();
  void recycle(int index);
  void updateHover(std::optional<QPoint> viewportPoint);
  void tick();
  void startWaitingLoads();
  QPointF toContent(QPointF viewportPoint) const;

  ThumbnailLoader& loader_;
  Clock& clock_;
  GalleryGridLayout layout_;
  int gridColumns_ = 7;
  bool allowsMultipleSelection_ = false;
  std::set<int> selection_;
  int knownCount_ = 0;
  std::map<int, std::unique_ptr<GalleryCollectionItem>> visible_;
  std::vector<std::unique_ptr<GalleryCollectionItem>> reusePool_;
  int hoveredIndex_ = -1;
  std::pair<int, int> reportedRange_{-1, -1};
  int scrollDirection_ = 1;
  std::optional<QPoint> pointer_;  // last pointer position over the viewport
  QTimer animationTimer_;
  QTimer loadTimer_;
  DSSpringValue* aspectFill_;
};
