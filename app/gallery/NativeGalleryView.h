#pragma once

#include "GalleryStack.h"

#include "core/Clock.h"
#include "design/KeyRouter.h"
#include "launcher/NativeLauncherApp.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

class NativeAppWheelOverlay;

class GalleryCollectionItem;
class GalleryCollectionView;
class NativeGalleryStore;
class QMenu;

// The photo grid of the library page over the gallery store: it keeps its own copy of the
// store's stacks (appended pages are inserted, any other change reloads), mirrors the
// selection both ways, turns keys and clicks of the grid into store changes and requests,
// pages the store near the end and prefetches thumbnails ahead of the scroll, builds the
// context menu, and opens quick look with Space from anywhere in its window. A list replaced
// by a refresh of the same view keeps the user's place: the first stack in view stays where
// it was (or the next one still there), and so do the selection and the keyboard focus.
class NativeGalleryView : public QWidget {
  Q_OBJECT
 public:
  enum class ListSync { append, unchanged, reload };
  // What a change of the store's list means for the shown one; lastToken is the store's
  // reload token at the last full reload.
  static ListSync listSync(const std::vector<GalleryStack>& shown, const std::vector<GalleryStack>& current,
                           qint64 lastToken, qint64 token);

  static constexpr int kPagingDistance = 30;     // items from the end that ask for the next page
  // Screens of thumbnails fetched ahead of the scroll, beyond the one in view.
  static constexpr int kPrefetchScreens = 2;
  // The items whose thumbnails to fetch while [first, last) of `count` are in view and the
  // grid moves `direction` (1 down, -1 up): up to `ahead` items beyond the leading edge,
  // nearest first, then those in view from that edge back; `limit` items at most. Those about
  // to come in go first: while loads lag behind a fast scroll, a card loaded before it shows
  // has a picture every frame it is in view, one loaded in view only for the rest.
  static std::vector<int> prefetchOrder(int first, int last, int count, int direction, int ahead, int limit);
  // The thumbnail edge asked for a card of `side` points on a screen of `devicePixelRatio`:
  // the smallest of a few fixed edges that still covers the card at its largest hover or
  // selection scale. Fixed edges keep the caches shared across window sizes.
  static int thumbnailSize(qreal side, qreal devicePixelRatio);

  explicit NativeGalleryView(NativeGalleryStore& store, ThumbnailLoader& loader = ThumbnailLoader::shared(),
                             Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~NativeGalleryView() override;

  GalleryCollectionView& collectionView() const { return *collectionView_; }
  const std::vector<GalleryStack>& stacks() const { return stacks_; }
  qint64 lastReloadToken() const { return lastReloadToken_; }

  // Where the stacks of `shown` from `from` on went in `current`: the first of them still
  // there, else the one before `from` nearest to it; -1 when none is left.
  static int keptPlace(const std::vector<GalleryStack>& shown, int from, const std::vector<GalleryStack>& current);

  // Brings the grid up to the store's state. Runs by itself after store changes, once per
  // turn of the event loop.
  void updateFromStore();
  // The context menu of an item; null outside the list.
  QMenu* menu(int index);

 signals:
  void previewRequested(const GalleryStack& stack);
  void rawPreviewRequested(const GalleryStack& stack);
  void quickLookRequested(const GalleryStack& stack);
  void revealRequested(const std::vector<GalleryStack>& stacks);

 private:
  void scheduleUpdate();
  void reloadAll();
  void applySelection();
  void refreshVisibleSelectionAppearance();
  void syncSelectionFromCollectionView();
  void toggleBatchSelection(int index);
  void moveKeyboardSelection(int target, bool extend);
  void selectAllVisible();
  void exitBatchSelection();
  void deleteCurrentSelection();
  void preview(int index);
  void quickLook(int index);
  void previewRaw(int index);
  void activateCard(int index, bool wasSelected);
  void setUpWheel();
  QCoro::Task<> launchWith(NativeLauncherApp app, QString filePath);
  void handleDoubleClick(int index);
  void configureItem(GalleryCollectionItem& item, int index);
  void willDisplay(GalleryCollectionItem& item, int index);
  void prefetchAround(int first, int last, int direction);
  QUrl thumbnailURL(const GalleryStack& stack) const;
  bool inList(int index) const { return index >= 0 && index < int(stacks_.size()); }
  KeyRouter::Outcome handleSpace(const QKeyEvent& event);

  NativeGalleryStore& store_;
  ThumbnailLoader& loader_;
  GalleryCollectionView* collectionView_;
  NativeAppWheelOverlay* wheel_ = nullptr;
  std::vector<GalleryStack> stacks_;
  qint64 lastReloadToken_ = -1;
  qint64 lastViewToken_ = -1;
  QSet<QString> lastSelectedIDs_;
  bool updatePending_ = false;
  KeyRouter::Token spaceKey_ = 0;
};
