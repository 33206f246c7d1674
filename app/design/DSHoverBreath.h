#pragma once

#include <QObject>
#include <QTransform>

class DSSpringValue;
class QWidget;

// A gentle enlargement of a widget while the pointer is over it. The widget applies
// transform() when it paints (about its centre); `brightness` is kept but changes nothing.
class DSHoverBreath : public QObject {
 public:
  explicit DSHoverBreath(QWidget* target, qreal scale = 1.028, qreal brightness = 0.015);

  bool isHovering() const { return hovering_; }
  qreal scale() const { return scale_; }
  qreal brightness() const { return brightness_; }
  // The scale shown now, springing between 1 and scale().
  qreal currentScale() const;
  // Scales about the centre of `rect`.
  QTransform transform(const QRectF& rect) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target_;
  qreal scale_;
  qreal brightness_;
  bool hovering_ = false;
  DSSpringValue* progress_;
};
