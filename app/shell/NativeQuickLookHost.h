#pragma once

#include "gallery/GalleryPhotoSurfaces.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

// The quick look surface over the whole window: a dimmed backdrop and, in the middle, the
// quick look view of the gallery module, or while there is none an empty card with the
// photo's name and a close button. Marks quick look as on screen while it is shown. Fades
// in and out; fadeOut() deletes it at the end.
class NativeQuickLookHost : public QWidget {
  Q_OBJECT
 public:
  NativeQuickLookHost(QWidget& host, NativeGalleryStore& store, GalleryPhotoSurfaces& surfaces,
                         GalleryPhotoSurfaces::QuickLookActions actions);
  ~NativeQuickLookHost() override;

  void showStack(const GalleryStack& stack);
  void fadeIn(bool animated);
  void fadeOut(bool animated);

  // The module's view, or the empty card.
  QWidget* view() const { return view_; }
  bool isEmptyView() const { return emptyTitle_ != nullptr; }
  // The empty card's name line and close button; none when a module fills quick look.
  QLabel* emptyTitle() const { return emptyTitle_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildEmptyView(const GalleryPhotoSurfaces::QuickLookActions& actions);
  void placeView();
  void animateOpacity(qreal from, qreal to, int durationMs, std::function<void()> done);

  QWidget& host_;
  QWidget* view_ = nullptr;
  std::function<void(const GalleryStack&)> show_;
  QLabel* emptyTitle_ = nullptr;
  QPushButton* close_ = nullptr;
  bool leaving_ = false;
};
