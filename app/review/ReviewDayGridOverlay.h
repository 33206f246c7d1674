#pragma once

#include "ReviewDayGrid.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class NativeReviewStore;
class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QToolButton;
class ReviewDayGridTile;
class ReviewFadeBlurEffect;
class ReviewMediaLoader;
class ReviewPhotoImage;

// "回到那天": every photo of the front card's day in three staggered columns over the whole
// page. It opens with a copy of the front card flying from the stage to the photo's own tile
// while the grid fades in around it; pointer input waits until the grid is revealed and a
// short lock has passed, so the click that opened it cannot pick a tile. A tile brings its
// photo into the deck as the front card.
class ReviewDayGridOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInputLockMs = 480;
  static constexpr int kSettleMs = 90;
  static constexpr int kSecondScrollMs = 35;

  // `heroStart` is the front card's rectangle in this overlay's coordinates.
  ReviewDayGridOverlay(NativeReviewStore& store, const ReviewDayContext& context, QRectF heroStart,
                       ReviewMediaLoader* loader, QWidget* parent);
  ~ReviewDayGridOverlay() override;

  const ReviewDayContext& context() const { return context_; }
  bool isRevealed() const { return revealed_; }
  bool isInputLocked() const { return inputLocked_; }
  // The header and grid blur while hidden and come into focus as they fade in.
  qreal columnBlurRadius() const;
  qreal columnOpacity() const;
  bool isHeroActive() const { return heroActive_; }
  bool heroStarted() const { return heroStarted_; }
  QRectF heroRect() const { return heroRect_; }
  qreal revealProgress() const { return progress_; }
  // The tiles in item order, and the tile of the photo the grid was opened for (null when the
  // photo is not among the day's items).
  const std::vector<ReviewDayGridTile*>& tiles() const { return tiles_; }
  ReviewDayGridTile* selectedTile() const { return selected_; }
  // The selected tile's frame in this overlay's coordinates (empty while there is none).
  QRectF selectedFrame() const;
  QScrollArea* scrollArea() const { return scroll_; }
  QToolButton* closeButton() const { return close_; }
  QToolButton* undoButton() const { return undo_; }
  // Whether the grid and its bar take pointer input now.
  bool acceptsInput() const { return revealed_ && !inputLocked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void layoutTiles();
  void scrollToSelected();
  void settle();
  void revealTo(QRectF target);
  void applyProgress(qreal progress);
  void syncDeckState();
  void placeChildren();

  NativeReviewStore& store_;
  ReviewDayContext context_;
  ReviewMediaLoader* loader_;
  QWidget* column_ = nullptr;
  ReviewFadeBlurEffect* columnFade_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* hint_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* fade_ = nullptr;
  QWidget* bar_ = nullptr;
  QGraphicsOpacityEffect* barFade_ = nullptr;
  QToolButton* close_ = nullptr;
  QToolButton* undo_ = nullptr;
  QWidget* hero_ = nullptr;
  ReviewPhotoImage* heroPhoto_ = nullptr;
  std::vector<ReviewDayGridTile*> tiles_;
  ReviewDayGridTile* selected_ = nullptr;

  bool revealed_ = false;
  bool inputLocked_ = true;
  bool heroActive_ = true;
  bool heroStarted_ = false;
  bool scrollSettled_ = false;
  bool shownOnce_ = false;
  QRectF heroRect_;
  QRectF heroFrom_;
  QRectF heroTo_;
  qreal progress_ = 0;
  QVariantAnimation flight_;
  QTimer lock_;
};

// One tile of the day grid: the photo filled into a rounded rectangle, a warm ring on the
// selected one and a trash badge on a photo marked for deletion. The photo loads on first
// paint, so only tiles near the visible area load.
class ReviewDayGridTile : public QWidget {
  Q_OBJECT
 public:
  ReviewDayGridTile(const GalleryStack& stack, bool selected, ReviewMediaLoader* loader, QWidget* parent);
  const GalleryStack& stack() const { return stack_; }
  bool isSelected() const { return selected_; }
  void setTileSize(QSizeF size);
  void setMarkedForDeletion(bool marked);
  bool isMarkedForDeletion() const { return marked_; }
  // Hidden behind the hero card during the flight.
  void setConcealed(bool concealed);
  bool isConcealed() const { return concealed_; }
  // Whether its photo has been asked for (it is only once the tile was drawn).
  bool hasPhoto() const { return photo_ != nullptr; }
  ReviewPhotoImage* photo() const { return photo_; }

 signals:
  void chosen(const GalleryStack& stack);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  GalleryStack stack_;
  bool selected_;
  ReviewMediaLoader* loader_;
  ReviewPhotoImage* photo_ = nullptr;
  QVariantAnimation spinner_;  // the badge's mini spinner, while it downloads
  bool marked_ = false;
  bool concealed_ = false;
};
