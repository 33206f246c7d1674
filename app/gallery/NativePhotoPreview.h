#pragma once

#include "GalleryPhotoSurfaces.h"
#include "GalleryStack.h"
#include "PhotoExifSummary.h"
#include "RGBHistogramData.h"

#include <QImage>
#include <QUrl>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DSPillButton;
class NativeGalleryStore;
class NativeVideoQuickLookPlayer;
class PreviewFilmstripView;
class PreviewHeaderTitle;
class PreviewInspectorView;
class PreviewNavButton;
class QKeyEvent;
class QMenu;
class StudioPreviewCanvas;

// The full-size preview of one gallery stack: a header with the file's name and the zoom,
// select, compare, RAW, reveal and close pills; the picture with the previous/next buttons,
// the filmstrip and a context menu; and the inspector (histogram, camera plaque, capture
// card, path). It steps through the store's loaded stacks (asking for the next page near the
// end), switches between the JPEG and the RAW file, compares both and zooms to 200 %. What
// happens to files is the host's: the preview only calls back.
//
// Each stack shown, RAW switch and comparison starts one load: the EXIF summary on a worker
// thread, the 2400-pixel image (the grid's cached copy meanwhile, marked "缓存预览"; the
// 480-pixel one when the large one fails), the RAW's own decode when it is shown or compared,
// then the histogram. A load that a newer one has replaced writes nothing.
class NativePhotoPreview : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const GalleryStack&)> reveal;
    std::function<void(const GalleryStack&)> revealRaw;  // may be none: the menu entry then does nothing
    std::function<void(const GalleryStack&)> trash;
    std::function<void(const GalleryStack&)> editTime;  // none: the menu has no entry for it
    std::function<void()> close;
    // Whether keys may be acted on now (no tour running, the program in front); all may when none.
    std::function<bool()> keyGateOpen;
  };
  // Where the pictures and the camera settings come from; the program-wide thumbnail loader
  // and the file's metadata when none.
  struct Loaders {
    std::function<QCoro::Task<QImage>(QUrl)> image;
    std::function<QImage(QUrl)> cachedImage;
    std::function<QCoro::Task<PhotoExifSummary>(QString)> exif;
    // The service's answer to an address that gave no image: its HTTP status, -1 without one.
    std::function<QCoro::Task<int>(QUrl)> status;
  };
  static constexpr int kFullSize = 2400;
  static constexpr int kFallbackSize = 480;
  static constexpr int kLoadMoreWithin = 8;
  // A stack stepped to is asked for only once it has stayed this long, so holding an arrow
  // key does not queue a render for every stack passed; the cached copy shows meanwhile.
  static constexpr int kSettleMs = 70;
  static constexpr qreal kZoomThreshold = 1.05;

  NativePhotoPreview(GalleryStack stack, NativeGalleryStore& store, bool initiallyShowRaw, Callbacks callbacks,
                     Loaders loaders = {}, QWidget* parent = nullptr);
  ~NativePhotoPreview() override;

  // Fills the library's preview surface with this view.
  static void registerSurface(GalleryPhotoSurfaces& surfaces);

  const GalleryStack& currentStack() const { return currentStack_; }
  bool showingRaw() const { return showingRaw_; }
  bool isComparingRaw() const { return comparing_; }
  qreal zoomScale() const { return zoomScale_; }
  const QImage& jpgImage() const { return jpgImage_; }
  const QImage& rawImage() const { return rawImage_; }
  bool usesFallback() const { return usedFallback_; }
  bool isLoadingImage() const { return loading_; }
  const PhotoExifSummary& exifSummary() const { return exif_; }
  const RGBHistogramData& histogramData() const { return histogram_; }
  // A video plays in place of the picture.
  bool showsVideo() const;
  // None until the first video was shown.
  NativeVideoQuickLookPlayer* videoPlayer() const { return video_; }
  bool hasKeyMonitor() const { return monitor_.has_value(); }

  QString activeFilePath() const;
  std::optional<int> currentStackIndex() const;
  QString failureHint() const;
  std::optional<QUrl> rawPreviewURL() const;
  // "rawfix=2" appended after the address's own query items.
  static QUrl withRawFix(const QUrl& base);
  // The task identity: stack id, showingRaw and isComparingRaw.
  QString assetIdentity() const;

  void navigatePreview(int step);
  void selectPreviewStack(const GalleryStack& stack);
  void toggleZoom();
  void toggleCompare();
  void toggleRaw();
  void toggleSelection();
  // The key monitor's handler: true when the key was consumed.
  bool handleKey(QKeyEvent& event);
  void installPreviewKeyMonitor();
  void removePreviewKeyMonitor();
  // The picture's context menu, built for the current stack.
  QMenu* buildContextMenu();

  StudioPreviewCanvas& canvas() const { return *canvas_; }
  // The last stack's picture still fading out over the new one (0.16 s after a change).
  bool isFadingStack() const { return !stackFade_.isNull(); }
  PreviewFilmstripView& filmstrip() const { return *filmstrip_; }
  PreviewInspectorView& inspector() const { return *inspector_; }
  PreviewHeaderTitle& title() const { return *title_; }
  PreviewNavButton& previousButton() const { return *previous_; }
  PreviewNavButton& nextButton() const { return *next_; }
  DSPillButton& zoomPill() const { return *zoomPill_; }
  DSPillButton& selectPill() const { return *selectPill_; }
  DSPillButton& comparePill() const { return *comparePill_; }
  DSPillButton& rawPill() const { return *rawPill_; }
  DSPillButton& revealPill() const { return *revealPill_; }
  DSPillButton& closePill() const { return *closePill_; }

 signals:
  // The assets of the current identity are on screen (the histogram included).
  void assetsSettled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildImageArea();
  void placeOverlays();
  void restartAssetsIfNeeded(bool settle);
  QCoro::Task<> loadPreviewAssets(quint64 run, bool settle);
  bool isCurrentRun(quint64 run) const { return run == runGeneration_; }
  QImage cachedFallback(const GalleryStack& stack) const;
  void setZoom(qreal scale, bool animated = true);
  void sync();
  void syncHeader();
  void syncFilmstrip(bool stacksChanged);
  void syncVideo();
  void fadeOutStack();

  NativeGalleryStore& store_;
  Callbacks callbacks_;
  Loaders loaders_;
  GalleryStack currentStack_;
  bool showingRaw_;
  bool comparing_ = false;
  qreal zoomScale_ = 1;
  QImage jpgImage_, rawImage_;
  bool usedFallback_ = false;
  bool loading_ = true;
  // Why the picture could not be had, in the service's terms; empty when that is not known.
  QString imageFailure_;
  PhotoExifSummary exif_;
  RGBHistogramData histogram_;
  std::optional<quint64> monitor_;
  QString runningIdentity_;
  quint64 runGeneration_ = 0;

  PreviewHeaderTitle* title_ = nullptr;
  DSPillButton* zoomPill_ = nullptr;
  DSPillButton* selectPill_ = nullptr;
  DSPillButton* comparePill_ = nullptr;
  DSPillButton* rawPill_ = nullptr;
  DSPillButton* revealPill_ = nullptr;
  DSPillButton* closePill_ = nullptr;
  QWidget* imageArea_ = nullptr;
  StudioPreviewCanvas* canvas_ = nullptr;
  NativeVideoQuickLookPlayer* video_ = nullptr;
  QPointer<QWidget> stackFade_;
  PreviewNavButton* previous_ = nullptr;
  PreviewNavButton* next_ = nullptr;
  PreviewFilmstripView* filmstrip_ = nullptr;
  PreviewInspectorView* inspector_ = nullptr;
};
