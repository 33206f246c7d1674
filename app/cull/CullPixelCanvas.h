#pragma once

#include "CullHitMap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>

// The zoomable surface of the zoom sheet. At zoom 1 one image pixel covers one device pixel
// of the screen the canvas is on; larger images scroll (wheel, touchpad, scroll bars). Offers
// the floating zoom bar (−, percentage, +, "适合", "1:1"), double-click between 1:1 and fit,
// touchpad pinch and Ctrl+wheel. Takes no keyboard focus.
class CullPixelCanvas : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr qreal kMinZoom = 0.1;
  static constexpr qreal kMaxZoom = 4;

  // The zoom steps, as pure functions.
  static QSizeF oneToOneSize(const QSize& pixels, qreal devicePixelRatio);
  static qreal fitScale(const QSizeF& canvas, const QSizeF& oneToOne);
  static qreal zoomOut(qreal zoom);
  static qreal zoomIn(qreal zoom);
  static qreal afterDoubleClick(qreal zoom, qreal fit);
  static qreal pinched(qreal magnification, qreal base);
  static QString percentText(qreal zoom);

  explicit CullPixelCanvas(QWidget* parent = nullptr);

  // A new image opens at 100 %; the fit is measured for it. The image may be smaller than
  // `pixelSize` (a preview standing in for the original), or null while only a sharp part is
  // known; it is drawn scaled to the pixel size.
  void setImage(const QImage& image, const QSize& pixelSize);
  // A sharp part of the photo at full resolution, drawn over the image at `where` (in pixels
  // of the photo). The next image of either kind replaces it.
  void setDetail(const QImage& detail, const QRect& where);
  // The same photo in full resolution: the zoom and the place in view stay, the detail goes.
  void setSharperImage(const QImage& image);
  const QImage& detail() const { return detail_; }
  QRect detailRect() const { return detailRect_; }
  void setPreviewBadge(bool shown);
  const QImage& image() const { return image_; }
  QSize pixelSize() const { return pixelSize_; }

  qreal zoom() const { return zoom_; }
  void setZoom(qreal zoom);
  qreal fitScale() const { return fit_; }
  qreal gestureBaseZoom() const { return gestureBase_; }
  // The image's size on screen now, in logical pixels.
  QSizeF displaySize() const;
  const CullHitMap& hud() const { return hud_; }

 signals:
  void zoomChanged(qreal zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  qreal devicePixelRatio() const;
  void measureFit();
  void updateScrollBars();
  QRectF imageRect() const;
  void paintHud(QPainter& p);

  QImage image_;
  QSize pixelSize_;
  QImage detail_;
  QRect detailRect_;
  qreal zoom_ = 1;
  qreal fit_ = 1;
  qreal gestureBase_ = 1;
  qreal pinchMagnification_ = 1;
  bool previewBadge_ = false;
  CullHitMap hud_;
};
