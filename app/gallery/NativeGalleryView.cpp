/*
 * Feeds a card grid from a gallery store and turns the grid's callbacks back into store changes,
 * signals and an app wheel. Store signals end in one queued updateFromStore(), which compares the
 * copy in stacks_ with the store's list and appends, keeps or reloads. The grid knows cards by
 * their index in stacks_ and the store knows them by stackId, so selection is translated at each
 * crossing. stacks_ has to change before the grid is told, because the grid's count and card
 * callbacks read it.
 */
#include "NativeGalleryView.h"

#include "GalleryCollectionItem.h"
#include "GalleryCollectionView.h"
#include "NativeGalleryStore.h"
#include "NativeQuickLookVisibility.h"

#include "core/TabTourRuntime.h"
#include "design/DSMenu.h"
#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeAppWheelOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

// Looks only at the lengths, the reload token and the ids at the ends, so the cost does not grow
// with the list. Stacks between the ends are not compared: a new list with the same length and
// ends is told apart by its token alone.
NativeGalleryView::ListSync NativeGalleryView::listSync(const std::vector<GalleryStack>& shown,
                                                        const std::vector<GalleryStack>& current, qint64 lastToken,
                                                        qint64 token) {
  // With a, b, c shown and a, b, c, d, e current under one token, the last shown id equals
  // current[2], so the result is append. The size tests come first and keep front() and back() off
  // empty lists.
  if (lastToken == token && !shown.empty() && current.size() > shown.size() &&
      shown.front().stackId == current.front().stackId &&
      shown.back().stackId == current[shown.size() - 1].stackId)
    return ListSync::append;
  // Two empty lists count as having the same ends; one empty and one filled list do not.
  const bool sameEnds = shown.empty() ? current.empty()
                                      : !current.empty() && shown.front().stackId == current.front().stackId &&
                                            shown.back().stackId == current.back().stackId;
  // The rest falls to reload: a shorter list, other ends, a new token, or the first stacks
  // arriving in an empty grid.
  if (shown.size() == current.size() && sameEnds && lastToken == token) return ListSync::unchanged;
  return ListSync::reload;
}

std::vector<int> NativeGalleryView::prefetchOrder(int first, int last, int count, int direction, int ahead,
                                                 int limit) {
  // After the two clamps 0 <= first <= last <= count holds, so the returned indexes are valid for
  // a list of count items even if the range was measured on a longer one.
  first = std::clamp(first, 0, count);
  last = std::clamp(last, first, count);
  std::vector<int> order;
  // Both passes go through this cap, so a small limit drops the items in view before those ahead.
  const auto add = [&](int index) {
    if (int(order.size()) < limit) order.push_back(index);
  };
  // For [10, 20) of 100 with ahead 20, moving down gives 20 to 39 and then 19 back to 10. A
  // direction of 0 is treated as down.
  if (direction >= 0) {
    for (int i = last; i < std::min(count, last + ahead); ++i) add(i);
    for (int i = last - 1; i >= first; --i) add(i);
  } else {
    // The same range moving up gives 9 to 0, as only ten items lie above it, and then 10 to 19.
    for (int i = first - 1; i >= std::max(0, first - ahead); --i) add(i);
    for (int i = first; i < last; ++i) add(i);
  }
  return order;
}

NativeGalleryView::NativeGalleryView(NativeGalleryStore& store, ThumbnailLoader& loader, Clock& clock, QWidget* parent)
    : QWidget(parent), store_(store), loader_(loader), collectionView_(new GalleryCollectionView(loader, clock, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(collectionView_);
  // Needs collectionView_ to exist, since it connects to the grid's scroll bar. Created after the
  // grid, the wheel is the later sibling and so lies above it.
  setUpWheel();

  GalleryCollectionView& view = *collectionView_;
  view.batchSelectionEnabled = store_.isBatchSelecting();
  view.setAllowsMultipleSelection(store_.isBatchSelecting());
  view.setGridColumns(int(store_.gridColumns()));
  view.setAspectFill(store_.aspectFillMode());
  // These callbacks read stacks_ when they are called, so they follow a replaced list without
  // being set again. They are in place before reloadData() below asks for cards.
  view.numberOfItems = [this] { return int(stacks_.size()); };
  view.configureItem = [this](GalleryCollectionItem& item, int index) { configureItem(item, index); };
  view.willDisplay = [this](GalleryCollectionItem& item, int index) { willDisplay(item, index); };
  view.onVisibleRange = [this](int first, int last, int direction) { prefetchAround(first, last, direction); };
  view.onSelectionChanged = [this] { syncSelectionFromCollectionView(); };
  view.onDoubleClick = [this](int index) { handleDoubleClick(index); };
  view.menuBuilder = [this](int index) { return menu(index); };
  view.onBatchToggle = [this](int index) { toggleBatchSelection(index); };
  view.onKeyboardMove = [this](int index, Qt::KeyboardModifiers modifiers) {
    moveKeyboardSelection(index, modifiers & Qt::ShiftModifier);
  };
  view.onSelectAll = [this] { selectAllVisible(); };
  view.onExitBatch = [this] { exitBatchSelection(); };
  view.onPreviewCurrent = [this](int index) { preview(index); };
  view.onQuickLookCurrent = [this](int index) { quickLook(index); };
  view.onRawPreviewCurrent = [this](int index) { previewRaw(index); };
  view.onDeleteSelection = [this] { deleteCurrentSelection(); };
  view.onCardActivate = [this](int index, bool wasSelected) { activateCard(index, wasSelected); };

  // One handler serves all these signals because the update rereads the whole state; which signal
  // came, and in what order, makes no difference.
  for (auto signal : {&NativeGalleryStore::stacksChanged, &NativeGalleryStore::reloadTokenChanged,
                      &NativeGalleryStore::selectedIDsChanged, &NativeGalleryStore::isBatchSelectingChanged,
                      &NativeGalleryStore::gridColumnsChanged, &NativeGalleryStore::aspectFillModeChanged})
    connect(&store_, signal, this, &NativeGalleryView::scheduleUpdate);

  // The list and both tokens are recorded together. With lastReloadToken_ left at its initial -1,
  // the next update would see a token change and reload the same list.
  stacks_ = store_.stacks();
  lastReloadToken_ = store_.reloadToken();
  lastViewToken_ = store_.viewToken();
  view.reloadData();
  lastSelectedIDs_ = store_.selectedIDs();
  applySelection();
  // The Space key, wherever the focus is in the grid's page.
  spaceKey_ = KeyRouter::add({.scope = this, .handler = [this](QKeyEvent& event) { return handleSpace(event); }});
}

// The router's handler captures a bare this, so it has to be taken out before the view is gone.
NativeGalleryView::~NativeGalleryView() { KeyRouter::remove(spaceKey_); }

// Queued rather than direct, so a store operation that raises several signals in a row is handled
// once, after its fields have all been set.
void NativeGalleryView::scheduleUpdate() {
  if (updatePending_) return;
  updatePending_ = true;
  QMetaObject::invokeMethod(this, &NativeGalleryView::updateFromStore, Qt::QueuedConnection);
}

void NativeGalleryView::updateFromStore() {
  // Cleared before the work, so a store signal raised during this update queues another pass
  // instead of being swallowed.
  updatePending_ = false;
  GalleryCollectionView& view = *collectionView_;
  const std::vector<GalleryStack>& current = store_.stacks();
  switch (listSync(stacks_, current, lastReloadToken_, store_.reloadToken())) {
    case ListSync::append: {
      // The old length, taken before the insert. With 3 stacks shown and 5 current, stacks 3 and 4
      // are copied and insertItems(3, 5) gets a half-open range.
      const int from = int(stacks_.size());
      stacks_.insert(stacks_.end(), current.begin() + from, current.end());
      view.insertItems(from, int(stacks_.size()));
      break;
    }
    case ListSync::unchanged:
      break;
    case ListSync::reload:
      reloadAll();
      break;
  }
  view.setAllowsMultipleSelection(store_.isBatchSelecting());
  view.batchSelectionEnabled = store_.isBatchSelecting();
  if (view.gridColumns() != store_.gridColumns()) {
    view.setGridColumns(int(store_.gridColumns()));
    view.layoutNow();
  }
  view.setAspectFill(store_.aspectFillMode());
  const int count = int(current.size());
  // The focus must stay a valid index: in a list of 5 a focus of 7 moves to 4, and an empty list
  // clears it.
  if (view.keyboardFocusIndex && *view.keyboardFocusIndex >= count)
    view.keyboardFocusIndex = count > 0 ? std::optional<int>(count - 1) : std::nullopt;
  // Mapping ids to indexes walks the whole list, so it runs only when the ids differ from those
  // last recorded. reloadAll() records them itself, which avoids a second pass here.
  if (lastSelectedIDs_ != store_.selectedIDs()) {
    lastSelectedIDs_ = store_.selectedIDs();
    applySelection();
  }
}

int NativeGalleryView::keptPlace(const std::vector<GalleryStack>& shown, int from,
                                 const std::vector<GalleryStack>& current) {
  if (from < 0 || from >= int(shown.size()) || current.empty()) return -1;
  QHash<QString, int> where;
  where.reserve(qsizetype(current.size()));
  // The map from id to new index keeps the search linear in the two lists. If an id occurs twice,
  // the later index wins.
  for (int i = 0; i < int(current.size()); ++i) where.insert(current[i].stackId, i);
  // With a, b, c, d shown, from = 1 and a, c, d current, b is missing and c is found, giving 1.
  // Had only a been left, this loop would find nothing and the backward one would give 0.
  for (int i = from; i < int(shown.size()); ++i)
    if (const auto it = where.constFind(shown[i].stackId); it != where.cend()) return *it;
  for (int i = from - 1; i >= 0; --i)
    if (const auto it = where.constFind(shown[i].stackId); it != where.cend()) return *it;
  return -1;
}

void NativeGalleryView::reloadAll() {
  GalleryCollectionView& view = *collectionView_;
  // Has to be read before lastViewToken_ is overwritten below; it decides whether scroll position
  // and focus are carried over.
  const bool sameView = lastViewToken_ == store_.viewToken();
  // The place to keep, taken before the cards are rebuilt.
  int topIndex = -1;
  qreal topOffset = 0;
  if (const auto top = view.topItem(); top && sameView) std::tie(topIndex, topOffset) = *top;
  const std::optional<int> focus = view.keyboardFocusIndex;
  // The old list is kept because topIndex and focus are positions in it and mean nothing in the
  // new one until keptPlace() translates them.
  const std::vector<GalleryStack> shown = std::exchange(stacks_, store_.stacks());
  lastReloadToken_ = store_.reloadToken();
  lastViewToken_ = store_.viewToken();
  view.reloadData();
  // topIndex stays -1 when the view changed or no card was in view. In the second case, with the
  // same view, the scroll bar is left alone.
  if (topIndex >= 0) {
    const int index = keptPlace(shown, topIndex, stacks_);
    // The stack itself keeps its offset; the one that took its place starts at the top edge.
    if (index >= 0) view.placeItem(index, shown[size_t(topIndex)].stackId == stacks_[size_t(index)].stackId ? topOffset : 0);
  } else if (!sameView) {
    view.verticalScrollBar()->setValue(0);  // another view starts at its top
  }
  // keptPlace() gives -1 when no old stack is left; the next line turns that into no focus.
  if (focus) view.keyboardFocusIndex = sameView ? std::optional<int>(keptPlace(shown, *focus, stacks_)) : std::nullopt;
  if (view.keyboardFocusIndex && *view.keyboardFocusIndex < 0) view.keyboardFocusIndex.reset();
  lastSelectedIDs_ = store_.selectedIDs();
  applySelection();
}

// Store to grid: ids b and x over a list a, b, c select index 1 only, since an id without a stack
// in the list has no card.
void NativeGalleryView::applySelection() {
  const QSet<QString>& ids = store_.selectedIDs();
  std::set<int> indexes;
  if (!ids.isEmpty())
    for (int i = 0; i < int(stacks_.size()); ++i)
      if (ids.contains(stacks_[i].stackId)) indexes.insert(i);
  collectionView_->setSelectionIndexes(indexes);
  refreshVisibleSelectionAppearance();
}

void NativeGalleryView::refreshVisibleSelectionAppearance() {
  for (const auto& [index, item] : collectionView_->visibleItems()) item->updateSelectionBorder(false);
}

// Grid to store, the reverse of applySelection(). The store's set is replaced by the ids of the
// selected cards, and an equal set is not written back, so the two directions do not keep
// triggering each other.
void NativeGalleryView::syncSelectionFromCollectionView() {
  QSet<QString> ids;
  for (int index : collectionView_->selectionIndexes())
    if (inList(index)) ids.insert(stacks_[index].stackId);
  if (ids != store_.selectedIDs()) store_.setSelection(ids);
  refreshVisibleSelectionAppearance();
}

void NativeGalleryView::toggleBatchSelection(int index) {
  if (!inList(index)) return;
  // The store changes first and the grid is then filled from it at once, without waiting for the
  // queued update.
  store_.toggleSelection(stacks_[index].stackId);
  applySelection();
}

void NativeGalleryView::moveKeyboardSelection(int target, bool extend) {
  GalleryCollectionView& view = *collectionView_;
  if (stacks_.empty()) return;
  // A range needs multiple selection, so extending switches batch mode on before the mode is
  // tested below.
  if (extend && !store_.isBatchSelecting()) store_.setIsBatchSelecting(true);
  target = std::clamp(target, 0, int(stacks_.size()) - 1);
  const std::set<int>& selected = view.selectionIndexes();
  // The set is ordered, so the anchor is the lowest selected index, not the card selected first.
  const int anchor = selected.empty() ? 0 : *selected.begin();
  if (extend && !selected.empty() && store_.isBatchSelecting()) {
    const int low = std::min(target, anchor);
    const int high = std::max(target, anchor);
    // Starts from the ids already selected and adds the range: with card 5 selected and target 7,
    // the ids of 5, 6 and 7 go in. A target below the anchor works too, as low and high are
    // sorted.
    QSet<QString> ids = store_.selectedIDs();
    std::set<int> range;
    for (int i = low; i <= high; ++i) {
      ids.insert(stacks_[i].stackId);
      range.insert(i);
    }
    store_.setSelection(ids);
    view.setSelectionIndexes(range);
  } else {
    store_.setSelection({stacks_[target].stackId});
    view.setSelectionIndexes({target});
  }
  view.scrollToItem(target);
}

void NativeGalleryView::selectAllVisible() {
  if (stacks_.empty()) return;
  // Batch mode comes first, so the store already allows many ids when it selects them all.
  store_.setIsBatchSelecting(true);
  store_.selectAllVisible();
  applySelection();
}

void NativeGalleryView::exitBatchSelection() {
  store_.setIsBatchSelecting(false);
  applySelection();
}

void NativeGalleryView::deleteCurrentSelection() {
  const std::vector<GalleryStack> selected = store_.selectedStacks();
  store_.requestTrash(selected);  // an empty list shows the store's hint
}

void NativeGalleryView::preview(int index) {
  if (inList(index)) emit previewRequested(stacks_[index]);
}

void NativeGalleryView::quickLook(int index) {
  if (inList(index)) emit quickLookRequested(stacks_[index]);
}

void NativeGalleryView::previewRaw(int index) {
  // A stack without a raw file is passed over silently.
  if (inList(index) && stacks_[index].hasRaw) emit rawPreviewRequested(stacks_[index]);
}

// A click on a card opens the open-with wheel beside it; a second click closes it again.
void NativeGalleryView::activateCard(int index, bool wasSelected) {
  // In batch mode clicks belong to the selection, so no wheel opens.
  if (!inList(index) || store_.isBatchSelecting()) return;
  const std::vector<NativeLauncherApp>& apps = NativeAppLauncherStore::shared().apps();
  if (apps.empty()) {
    store_.notify(GalleryFeedback::Kind::warning, QStringLiteral("应用列表还在加载，请稍候再试。"));
    return;
  }
  const GalleryStack& stack = stacks_[index];
  // The wheel opens only for a card that was not selected and whose wheel is not already up. Any
  // other click, including one on a selected card whose wheel was closed by scrolling, goes on to
  // the dismissal below.
  if (!wasSelected && wheel_->presentedStackID() != stack.stackId) {
    // The overlay must cover the view before mapFrom() is used, because that result depends on the
    // overlay's position.
    wheel_->setGeometry(rect());
    // itemFrame() is in content coordinates: a card at y 1200 with the bar at 1000 sits at 200 in
    // the viewport. The next line takes that point through this view into the wheel.
    const QRectF frame = collectionView_->itemFrame(index).translated(0, -collectionView_->verticalScrollBar()->value());
    const QPoint topLeft = wheel_->mapFrom(this, collectionView_->viewport()->mapTo(this, frame.topLeft().toPoint()));
    const QRectF anchor(topLeft, frame.size());
    wheel_->present(anchor, {stack.stackId, stack.filePath(), stack.fileName()}, apps);
    return;
  }
  // A second click lets the card go: no selection, no keyboard focus (no ring, Space opens nothing).
  wheel_->dismiss(true);
  store_.clearSelection();
  collectionView_->setSelectionIndexes({});
  collectionView_->keyboardFocusIndex.reset();
  collectionView_->viewport()->update();
}

void NativeGalleryView::setUpWheel() {
  wheel_ = new NativeAppWheelOverlay(this);
  wheel_->onLaunch = [this](const NativeLauncherApp& app, const NativeAppWheelOverlay::Photo& photo) {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    launchWith(app, photo.filePath);
  };
  wheel_->onReveal = [this](const NativeAppWheelOverlay::Photo& photo) {
    // The photo holds only an id, a path and a name, so the full stack is looked up again. If it
    // has left the list meanwhile, nothing is emitted.
    for (const GalleryStack& stack : stacks_) {
      if (stack.stackId == photo.id) return emit revealRequested({stack});
    }
  };
  wheel_->onFeedback = [this](NativeAppWheelOverlay::Feedback kind, const QString& text) {
    store_.notify(kind == NativeAppWheelOverlay::Feedback::success ? GalleryFeedback::Kind::success
                                                                       : GalleryFeedback::Kind::warning,
                  text);
  };
  // Scrolling and every preview close the wheel at once.
  const auto close = [this] { wheel_->dismiss(false); };
  connect(collectionView_->verticalScrollBar(), &QScrollBar::valueChanged, wheel_, close);
  for (auto signal : {&NativeGalleryView::previewRequested, &NativeGalleryView::quickLookRequested,
                      &NativeGalleryView::rawPreviewRequested}) {
    connect(this, signal, wheel_, close);
  }
}

// app and filePath are taken by value so they live in the coroutine's frame; references could
// dangle once the caller returns at the first suspension.
QCoro::Task<> NativeGalleryView::launchWith(NativeLauncherApp app, QString filePath) {
  QPointer<NativeGalleryView> self(this);
  const bool started = co_await NativeAppLauncherStore::shared().launch(app, filePath);
  // The view may be destroyed during the wait, so self is tested before store_ is touched.
  if (!self || started) co_return;
  store_.notify(GalleryFeedback::Kind::warning, QStringLiteral("无法用 ") + app.name + QStringLiteral(" 打开这张照片。"));
}

void NativeGalleryView::handleDoubleClick(int index) {
  if (store_.isBatchSelecting() || !inList(index)) return;
  emit previewRequested(stacks_[index]);
}

int NativeGalleryView::thumbnailSize(qreal side, qreal devicePixelRatio) {
  constexpr int kEdges[] = {240, 320, 480, 640, 960, 1280};
  const qreal largestScale = std::max(GalleryCollectionItem::kSelectedScale, GalleryCollectionItem::kHoveredScale);
  const qreal needed = side * std::max<qreal>(devicePixelRatio, 1) * largestScale;
  // The edges ascend, so the first that fits is the smallest: 500 needed pixels give 640. Above
  // 1280 the last edge is used.
  for (const int edge : kEdges) {
    if (edge >= needed) return edge;
  }
  return kEdges[std::size(kEdges) - 1];
}

// Cards and prefetching both take their address from here, so what is fetched ahead is exactly
// what the card later asks for.
QUrl NativeGalleryView::thumbnailURL(const GalleryStack& stack) const {
  return store_.thumbnailURL(stack.filePath(), thumbnailSize(collectionView_->gridLayout().itemSide(),
                                                             collectionView_->devicePixelRatioF()));
}

void NativeGalleryView::configureItem(GalleryCollectionItem& item, int index) {
  if (!inList(index)) return;
  const GalleryStack& stack = stacks_[index];
  QPointer<NativeGalleryView> self(this);
  // The callback holds its own copy of the stack and a guarded pointer, so it still names the
  // right photo after stacks_ is replaced.
  item.configure(stack, thumbnailURL(stack), [self, stack] {
    if (self) emit self->rawPreviewRequested(stack);
  });
}

void NativeGalleryView::willDisplay(GalleryCollectionItem& item, int index) {
  const int count = int(stacks_.size());
  if (!inList(index)) return;
  item.updateSelectionBorder(false);
  // With 100 stacks, cards from index 70 on ask for more. Each such card asks, so loadMore() is
  // called repeatedly near the end.
  if (index >= count - kPagingDistance) store_.loadMore();
}

// Cards are filled from memory as they scroll in only when their thumbnails were fetched
// before: the screen in view and the next ones in the scroll's direction are asked for on
// every change of the range, the newest asks first.
void NativeGalleryView::prefetchAround(int first, int last, int direction) {
  const int count = int(stacks_.size());
  QList<QUrl> urls;
  // With cards 40 to 59 in view the distance ahead is 2 * 20, so scrolling down asks for 60 to 99
  // and then 59 back to 40. The indexes are already clamped to the list, so no inList() test is
  // needed.
  for (const int i : prefetchOrder(first, last, count, direction, kPrefetchScreens * (last - first),
                                   ThumbnailLoader::kPrefetchQueueLimit))
    if (const QUrl url = thumbnailURL(stacks_[size_t(i)]); !url.isEmpty()) urls << url;
  loader_.prefetch(urls);
}

QMenu* NativeGalleryView::menu(int index) {
  if (!inList(index)) return nullptr;
  // A copy, since the list can change while the menu is open.
  const GalleryStack clicked = stacks_[index];
  const bool inSelection = store_.selectedIDs().contains(clicked.stackId);
  // A click inside the selection stands for all of it; a click on an unselected card counts as 1
  // and leaves the selection out.
  const qsizetype n = inSelection ? qsizetype(store_.selectedStacks().size()) : 1;
  QPointer<NativeGalleryView> self(this);
  // Every action finds its item again and does nothing once the list no longer has it.
  auto forItem = [self, index, id = clicked.stackId](auto action) {
    return [self, index, id, action] {
      if (self && self->inList(index) && self->stacks_[index].stackId == id) action(*self, self->stacks_[index]);
    };
  };
  auto* menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("快速查看")), &QAction::triggered, this,
          forItem([](NativeGalleryView& v, const GalleryStack& s) { emit v.previewRequested(s); }));
  connect(menu->addAction(QStringLiteral("在文件管理器中显示")), &QAction::triggered, this,
          forItem([](NativeGalleryView& v, const GalleryStack& s) { emit v.revealRequested({s}); }));
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("复制文件路径")), &QAction::triggered, this,
          forItem([](NativeGalleryView&, const GalleryStack& s) { QApplication::clipboard()->setText(s.filePath()); }));
  connect(menu->addAction(QStringLiteral("复制文件名")), &QAction::triggered, this,
          forItem([](NativeGalleryView&, const GalleryStack& s) { QApplication::clipboard()->setText(s.fileName()); }));
  // Unlike the entries above, this one is not tied to the clicked card: it reveals whatever is
  // selected when it is chosen.
  if (n >= 2)
    connect(menu->addAction(QStringLiteral("在文件管理器中显示所选 %1 项").arg(n)), &QAction::triggered, this, [self] {
      if (self) emit self->revealRequested(self->store_.selectedStacks());
    });
  menu->addSeparator();
  QAction* trash = menu->addAction(n < 2 ? QStringLiteral("移到回收站…") : QStringLiteral("将所选 %1 组移到回收站…").arg(n));
  trash->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
  trash->setObjectName(QStringLiteral("trash"));
  DSMenu::markDestructive(trash);
  // Whether the card is selected is asked again on choosing, so the trash request follows the
  // selection of that moment rather than the one the label was made from.
  connect(trash, &QAction::triggered, this, forItem([](NativeGalleryView& v, const GalleryStack& s) {
            if (v.store_.selectedIDs().contains(s.stackId))
              v.store_.requestTrash(v.store_.selectedStacks());
            else
              v.store_.requestTrash(std::vector<GalleryStack>{s});
          }));
  return menu;
}

// Space opens quick look of the card in focus; the key still goes on to the focused widget
// (the grid's own Space asks again, which the presenter ignores).
KeyRouter::Outcome NativeGalleryView::handleSpace(const QKeyEvent& event) {
  // While quick look is up, Space is its key (it closes it).
  if (event.key() != Qt::Key_Space || NativeQuickLookVisibility::isPresented || TabTourRuntime::isActive ||
      QGuiApplication::applicationState() != Qt::ApplicationActive) {
    return KeyRouter::Outcome::pass;
  }
  const GalleryCollectionView& view = *collectionView_;
  // The keyboard focus wins over the selection; without it the lowest selected index is used. With
  // neither, -1 fails inList() and the key passes on.
  const int index = view.keyboardFocusIndex ? *view.keyboardFocusIndex
                                            : (view.selectionIndexes().empty() ? -1 : *view.selectionIndexes().begin());
  if (!inList(index)) return KeyRouter::Outcome::pass;
  wheel_->dismiss(false);
  emit quickLookRequested(stacks_[index]);
  return KeyRouter::Outcome::acted;
}
