#pragma once

#include "GalleryPhotoSurfaces.h"
#include "GalleryStack.h"
#include "QuickLookImage.h"
#include "QuickLookInfoPopover.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class NativeGalleryStore;
class NativeVideoQuickLookPlayer;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;

// Quick look of one stack over the whole window: a dark blur of the window behind a panel
// sized to the photo, with a toolbar (close, file information, name and badges, the batch
// toggle, open with the viewer, show in the file manager) over the photo at 2400 px with the
// 480-px one first, the video, or a live photo's motion. The shell's presenter owns it,
// gives it each stack it steps to and handles its keys; a click on the backdrop closes.
class NativeQuickLookOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMainSize = 2400;
  static constexpr int kFallbackSize = 480;
  // The video player is warmed up this long after the program starts.
  static constexpr int kWarmUpDelayMs = 2500;
  // How long keyboard and pointer must have been left alone before it starts.
  static constexpr int kWarmUpRestMs = 1500;
  // A video next to the shown photo is opened ahead once the step has rested this long: after
  // the photo has come, whose first paint it would otherwise slow down.
  static constexpr int kOpenAheadDelayMs = 500;

  NativeQuickLookOverlay(NativeGalleryStore& store, GalleryPhotoSurfaces::QuickLookActions actions,
                         QuickLookImage::Source source = QuickLookImage::loaderSource(), QWidget* parent = nullptr);
  ~NativeQuickLookOverlay() override;

  // Makes quick look of the photo library this view, and warms its video player up once the
  // program has settled after start.
  static void install(GalleryPhotoSurfaces& surfaces);
  // The window's picture behind quick look: small, blurred and darkened.
  static QImage backdropFrom(const QImage& window);
  // "通过“图像查看器”打开" for a photo; for a video the desktop's default player by name.
  static QString openButtonText(const GalleryStack& stack);

  void showStack(const GalleryStack& stack);
  const GalleryStack& stack() const { return stack_; }
  bool isPlayingLiveVideo() const { return playingLiveVideo_; }
  void setBackdrop(const QImage& window);

  QWidget& panel() const { return *panel_; }
  QPushButton& closeButton() const { return *close_; }
  QPushButton& infoButton() const { return *info_; }
  QLabel& titleLabel() const { return *title_; }
  QLabel& rawBadge() const { return *raw_; }
  QLabel& videoBadge() const { return *video_; }
  QPushButton& liveToggle() const { return *live_; }
  QPushButton& batchToggle() const { return *batch_; }
  QPushButton& openButton() const { return *open_; }
  QPushButton& revealButton() const { return *reveal_; }
  QuickLookImage& image() const { return *image_; }
  NativeVideoQuickLookPlayer& video() const { return *player_; }
  QuickLookInfoPopover* popover() const { return popover_; }
  bool isShowingVideo() const;
  // The addresses the two neighbours were warmed with at the last step.
  const QList<QUrl>& preloaded() const { return preloaded_; }
  // The neighbouring video opened ahead while a photo is shown (empty for none).
  const QUrl& videoAhead() const { return videoAhead_; }
  bool opensVideoAheadSoon() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildPanel();
  void layoutPanel();
  void refreshToolbar();
  void elideTitle();
  void refreshContent();
  void preloadNeighbors();
  void openVideoAhead();
  void toggleInfo();
  QRectF panelRest() const;

  NativeGalleryStore& store_;
  GalleryPhotoSurfaces::QuickLookActions actions_;
  QuickLookImage::Source source_;
  GalleryStack stack_;
  bool hasStack_ = false;
  bool playingLiveVideo_ = false;
  QImage backdrop_;
  QPixmap scaledBackdrop_;  // backdrop_ over the whole overlay, darkened
  QSize maskedSize_;
  QVariantAnimation entrance_;
  QList<QUrl> preloaded_;
  QUrl videoAhead_;
  QTimer* aheadTimer_ = nullptr;

  QWidget* panel_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* info_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* raw_ = nullptr;
  QLabel* video_ = nullptr;
  QPushButton* live_ = nullptr;
  QPushButton* batch_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* reveal_ = nullptr;
  QStackedLayout* content_ = nullptr;
  QuickLookImage* image_ = nullptr;
  NativeVideoQuickLookPlayer* player_ = nullptr;
  QPointer<QuickLookInfoPopover> popover_;
};
