#pragma once

#include "mapcanvas/Annotation.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace mapcanvas {

class MapView;

enum class DragState { None, Starting, Dragging, Canceling, Ending };
// "none", "starting", "dragging", "canceling", "ending".
QString toString(DragState state);

// How an annotation looks on the map: a plain object the map draws itself (not a child widget), so
// hundreds of pins cost one cached pixmap blit each. Subclasses paint in paint(); the map keeps the
// result until setNeedsDisplay(). The frame of size() is centred on the annotation's point, moved by
// centerOffset(). Views of annotations that leave the map go to its reuse queue.
class AnnotationView {
 public:
  // Display priority of views that are always shown.
  static constexpr double kRequiredPriority = 1000;

  AnnotationView(AnnotationPtr annotation, QString reuseIdentifier);
  virtual ~AnnotationView();
  AnnotationView(const AnnotationView&) = delete;
  AnnotationView& operator=(const AnnotationView&) = delete;

  const AnnotationPtr& annotation() const { return annotation_; }
  void setAnnotation(AnnotationPtr annotation);
  const QString& reuseIdentifier() const { return reuseIdentifier_; }

  QSizeF size() const { return size_; }
  void setSize(QSizeF size);
  QPointF centerOffset() const { return centerOffset_; }
  void setCenterOffset(QPointF offset);
  // Higher priorities draw above lower ones; zPriority goes before displayPriority.
  double displayPriority() const { return displayPriority_; }
  void setDisplayPriority(double priority);
  double zPriority() const { return zPriority_; }
  void setZPriority(double priority);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);

  bool isSelected() const { return selected_; }
  // Restyles through paint(); `animated` is a hint for subclasses.
  virtual void setSelected(bool selected, bool animated);

  bool isDraggable() const { return draggable_; }
  void setDraggable(bool draggable) { draggable_ = draggable; }
  DragState dragState() const { return dragState_; }
  // The map moves a draggable view through Starting → Dragging → Ending (or Canceling); the owner
  // sets None when it has taken the drop.
  virtual void setDragState(DragState state, bool animated);

  // Paints again at the next frame.
  void setNeedsDisplay();
  // Called before the view goes to the reuse queue.
  virtual void prepareForReuse();

  // The frame in view coordinates when the annotation's point is at `anchor`.
  QRectF frameAt(QPointF anchor) const;
  // Whether a point of the frame (frame coordinates) belongs to the view.
  virtual bool hitTest(QPointF local) const;

 protected:
  // Draws the view into the rectangle (0, 0, size()).
  virtual void paint(QPainter& painter) const;
  MapView* mapView() const;

 private:
  friend class AnnotationLayer;
  const QPixmap& pixmap(qreal devicePixelRatio) const;

  AnnotationPtr annotation_;
  QString reuseIdentifier_;
  QSizeF size_{24, 24};
  QPointF centerOffset_;
  double displayPriority_ = kRequiredPriority;
  double zPriority_ = 0;
  bool enabled_ = true;
  bool hidden_ = false;
  bool selected_ = false;
  bool draggable_ = false;
  DragState dragState_ = DragState::None;
  QPointer<MapView> map_;
  mutable QPixmap pixmap_;
  mutable bool pixmapValid_ = false;
};

}  // namespace mapcanvas
