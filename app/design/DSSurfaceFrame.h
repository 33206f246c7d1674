#pragma once

#include "design/DSSurface.h"

#include <QFrame>

// A container drawn as a surface (card, hero card, pill, glass …). Its shadow reaches
// outside the space layouts give it, so neighbours keep the spacing of the visible shape.
// Put child widgets in a layout on it; `padding` separates them from the shape's edge.
class DSSurfaceFrame : public QFrame {
  Q_OBJECT
 public:
  explicit DSSurfaceFrame(const DSSurface& surface, QWidget* parent = nullptr);

  const DSSurface& surface() const { return surface_; }
  void setSurface(const DSSurface& surface);
  void setPadding(const QMargins& padding);
  // The visible shape inside the widget.
  QRectF surfaceRect() const;
  // Child widgets are cut to the shape, so scrolled content never covers its rounded corners.
  void setClipsContent(bool clips);
  bool clipsContent() const { return clips_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateRoom();
  void clipChild(QWidget* child) const;
  void clipChildren();

  DSSurface surface_;
  QMargins padding_;
  bool clips_ = false;
};
