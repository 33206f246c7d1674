#pragma once

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

// The preview's picture area on a near-black ground: the JPEG or RAW image fitted to the
// space, the 200 % focus zoom with panning past 1.01 and a double-click toggle, the split
// comparison of JPEG (left) and RAW (right) with a handle that stays within 6 to 94 % of the
// width, a spinner while loading and the owner's hint when there is nothing to show.
class StudioPreviewCanvas : public QWidget {
  Q_OBJECT
 public:
  enum class Content { Comparison, Single, Loading, Failure };
  static constexpr qreal kPanThreshold = 1.01;
  static constexpr qreal kToggleThreshold = 1.05;
  static constexpr qreal kMinSplit = 0.06;
  static constexpr qreal kMaxSplit = 0.94;
  static constexpr int kDragMinimum = 10;

  explicit StudioPreviewCanvas(QWidget* parent = nullptr);

  void setImages(QImage jpg, QImage raw);
  void setShowingRaw(bool showingRaw);
  void setComparingRaw(bool comparing);
  void setLoading(bool loading);
  void setFailureHint(const QString& hint);
  // The picture is the smaller cached copy while the full one loads: marked "缓存预览".
  void setUsesFallback(bool fallback);
  // 1 fits; set from outside, the shown zoom springs there.
  void setZoomScale(qreal scale, bool animated = true);

  const QImage& jpgImage() const { return jpg_; }
  const QImage& rawImage() const { return raw_; }
  qreal zoomScale() const { return zoomScale_; }
  QPointF panOffset() const { return pan_; }
  qreal splitRatio() const { return split_; }
  const QString& failureHint() const { return hint_; }
  bool usesFallback() const { return fallback_; }
  Content content() const;
  // The image the single case shows (RAW only when shown and loaded), null when none.
  const QImage& shownImage() const;
  // The fitted rectangle of an image of `size` in the canvas, before zoom and pan.
  QRectF fittedRect(const QSize& size) const;
  // The divider's x for a drag at x: kept within 6–94 % of the width.
  static qreal splitFor(qreal x, qreal width);
  QRectF handleRect() const;
  QString loadingText() const;

 signals:
  // The canvas changed the zoom itself (double-click).
  void zoomScaleChanged(qreal scale);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyZoom(qreal scale, bool animated, int durationMs);
  void drawFitted(QPainter& p, const QImage& image, QPixmap& cache, qreal zoom, QPointF pan);
  void drawComparison(QPainter& p);
  void drawCentred(QPainter& p);

  QImage jpg_, raw_;
  QPixmap jpgFitted_, rawFitted_;
  bool showingRaw_ = false;
  bool comparing_ = false;
  bool loading_ = false;
  bool fallback_ = false;
  QString hint_;
  qreal zoomScale_ = 1;
  qreal shownZoom_ = 1;
  QVariantAnimation zoomAnimation_;
  QPointF pan_, dragStart_;
  qreal split_ = 0.5;
  enum class Drag { None, Pending, Pan, Split } drag_ = Drag::None;
  QPointF pressAt_;
  QVariantAnimation spin_;
};
