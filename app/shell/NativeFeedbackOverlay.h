#pragma once

#include <QObject>

class DSSpringValue;
class GalleryFeedbackBanner;
class NativeGalleryStore;
class QWidget;

// Floats the gallery store's feedback over the bottom of a host widget, whatever workspace
// is in front: 72 points above the bottom edge, 16 clear of both sides, never in the way
// of the mouse. It rises in from the bottom edge and fades in, and leaves the same way.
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

  NativeGalleryStore& gallery_;
  QWidget& host_;
  GalleryFeedbackBanner* banner_;
  DSSpringValue* presence_;
};
