#pragma once

#include "bursts/BurstMediaAvailability.h"
#include "bursts/BurstProDecodedImage.h"
#include "bursts/BurstProViewportState.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class BurstProFullResCache;
class BurstProStore;
class DSActivitySpinner;
class DSPillButton;
class ThumbnailLoader;

// One image pane of pro culling. It draws its frame at the zoom and pan that every pane
// shares, and reports gestures (pinch, drag, double click, Ctrl+wheel) as requests for a new
// viewport; its host turns them into the session's operations, whose new viewport then
// reaches every pane. At fit it shows the service's 1200-pixel preview; zoomed past 1.05 or in
// detail mode, the frame's file decoded at full resolution (from the shared cache when it was
// decoded lately), or a 2400-pixel preview when that decode fails. While the frame's file is
// being checked, or when it is offline, it says so.
class BurstSyncedImageCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPreviewSize = 1200;
  static constexpr int kFallbackSize = 2400;
  // Above this zoom (or in detail mode) the full-resolution file is shown.
  static constexpr double kFullResolutionZoom = 1.05;
  // Above this zoom a drag pans.
  static constexpr double kDragZoom = 1.01;
  static constexpr double kPinchMinimumChange = 0.01;
  static constexpr qreal kDragMinimumDistance = 2;

  // loader and cache: the program-wide ones when none are given.
  explicit BurstSyncedImageCanvas(ThumbnailLoader* loader = nullptr, BurstProFullResCache* cache = nullptr,
                                  QWidget* parent = nullptr);
  ~BurstSyncedImageCanvas() override;

  // Gives the thumbnail addresses.
  void setStore(BurstProStore* store);
  // The path the pane draws as its host knows it: for the file name shown and the load key.
  void setOriginalFilePath(const QString& path);
  void setAvailability(const BurstMediaAvailability& availability);
  void setViewport(const BurstProViewportState& viewport);
  void setBackingScale(double scale) { backingScale_ = scale; }

  const QString& originalFilePath() const { return originalFilePath_; }
  const BurstMediaAvailability& availability() const { return availability_; }
  const BurstProViewportState& viewport() const { return viewport_; }
  double backingScale() const { return backingScale_; }
  const std::optional<BurstProDecodedImage>& decoded() const { return decoded_; }
  // Neither the file nor a preview of it could be read (a file cut short, say): the pane shows
  // the failure symbol, never another frame's picture in its place.
  bool showsLoadFailure() const { return loadFailed_; }
  bool needsFullResolution() const;
  // What identifies the running load: a new key cancels it and starts another.
  QString loadKey() const;
  // The image's rectangle in the pane, and the image (or a smaller copy of it) drawn there.
  QRectF imageRect() const;
  int mipLevels() const { return int(mips_.size()); }

  QSize sizeHint() const override { return {520, 420}; }

 signals:
  void zoomRequested(double zoom, QSizeF imagePixelSize);
  void focusRequested(QPointF focus);
  void toggleOneToOneRequested(QSizeF imagePixelSize);
  void decodedChanged(const std::optional<BurstProDecodedImage>& decoded);
  void skipOfflineRequested();
  void revealRequested();
  // A press and release without a drag between them.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void reloadIfKeyChanged();
  QCoro::Task<> loadImage(bool needsFullRes, quint64 generation, std::shared_ptr<std::atomic<bool>> cancel);
  QCoro::Task<> loadThumbnail(QString path, int size, quint64 generation);
  void buildMips(const QImage& image, quint64 generation);
  void setDecoded(std::optional<BurstProDecodedImage> decoded, quint64 generation);
  QSizeF decodedPixelSize() const;
  void layoutChildren();
  void paintImage(QPainter& painter);
  void paintResolving(QPainter& painter);
  void paintUnavailable(QPainter& painter);
  void paintLoadFailure(QPainter& painter);
  QRectF unavailableStack() const;

  ThumbnailLoader& loader_;
  BurstProFullResCache& cache_;
  QPointer<BurstProStore> store_;
  QString originalFilePath_;
  BurstMediaAvailability availability_ = BurstMediaAvailability::resolving();
  BurstProViewportState viewport_;
  double backingScale_ = 2;

  std::optional<BurstProDecodedImage> decoded_;
  bool loadFailed_ = false;
  // Halves of a large decoded image, for drawing it far below its size without aliasing.
  QList<QImage> mips_;
  std::optional<QString> loadKey_;
  quint64 generation_ = 0;
  std::shared_ptr<std::atomic<bool>> cancel_;

  std::optional<QPointF> pressPosition_;
  std::optional<QPointF> dragStartFocus_;
  std::optional<double> pinchStartZoom_;
  double pinchMagnification_ = 1;

  DSActivitySpinner* spinner_;
  DSPillButton* skipButton_;
  DSPillButton* revealButton_;
};
