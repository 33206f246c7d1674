#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class DSSpringValue;
class GalleryFeedbackBanner;
class NativeGalleryStore;
class QWidget;

// Floats the gallery store's feedback over the bottom of a host widget, whatever workspace
// is in front: 72 points above the bottom edge, 16 clear of both sides, never in the way
// of the mouse, and above the controls a page keeps clear of it (GalleryFeedbackBanner::
// keepClear). It rises in from the bottom edge and fades in, and leaves the same way.
class NativeFeedbackOverlay : public QObject {
  Q_OBJECT
 public:
  NativeFeedbackOverlay(NativeGalleryStore& gallery, QWidget& host);

  GalleryFeedbackBanner& banner() const { return *banner_; }
  // 0 while hidden, 1 while fully in place.
  qreal presence() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void place();
  // The top of the banner at rest: as placed, or raised above the kept-clear controls it covers.
  int clearOfControls(QRect banner, const QMargins& shadow) const;

  NativeGalleryStore& gallery_;
  QWidget& host_;
  GalleryFeedbackBanner* banner_;
  DSSpringValue* presence_;
};
