#pragma once

#include "mapcanvas/Annotation.h"
#include "mapcanvas/AnnotationView.h"
#include "mapcanvas/ClusterAnnotation.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace mapcanvas {

class MapView;

// The annotations of a map: which are drawn alone and which as clusters (grouped again when the
// zoom settles on another half level, when annotations come or go and when a clustering one moves),
// the views of those near the visible area from the map's delegate, the reuse queue of views that
// left, and the selection. Part of its map, main thread only.
class AnnotationLayer {
 public:
  explicit AnnotationLayer(MapView& map);
  ~AnnotationLayer();
  AnnotationLayer(const AnnotationLayer&) = delete;
  AnnotationLayer& operator=(const AnnotationLayer&) = delete;

  void add(const std::vector<AnnotationPtr>& annotations);
  void remove(const std::vector<AnnotationPtr>& annotations);
  const std::vector<AnnotationPtr>& annotations() const { return annotations_; }
  const std::vector<AnnotationPtr>& displayed() const { return displayed_; }
  AnnotationView* viewFor(const Annotation* annotation) const;
  std::unique_ptr<AnnotationView> dequeue(const QString& reuseIdentifier);
  void select(const AnnotationPtr& annotation, bool animated);
  void deselect(const Annotation* annotation, bool animated);
  const AnnotationPtr& selected() const { return selected_; }

  void setClusterRadius(double pixels);
  // Groups at the next turn of the event loop.
  void scheduleClustering();
  // Groups at the map's zoom now.
  void recluster();
  void reclusterIfZoomMoved();
  bool hasClustered() const { return clusteredZoom_ >= 0; }

  // Makes views for what is near the visible area and lets go of those far from it; `pressed`
  // (the annotation under the mouse) keeps its view.
  void syncViews(const Annotation* pressed);
  std::vector<AnnotationView*> viewsInDrawingOrder() const;
  // The topmost enabled view under a point of the map.
  AnnotationView* viewAt(QPointF position) const;
  void draw(QPainter& painter, qreal devicePixelRatio);
  // Every view paints again (the appearance changed).
  void restyleAll();

 private:
  QPointF anchorOf(const Annotation& annotation) const;
  AnnotationView* ensureView(const AnnotationPtr& annotation);
  void recycle(const Annotation* annotation);
  void onMoved(const Annotation* annotation);

  MapView& map_;
  std::vector<AnnotationPtr> annotations_;
  std::unordered_set<const Annotation*> annotationSet_;
  std::vector<AnnotationPtr> displayed_;
  std::unordered_set<const Annotation*> displayedSet_;
  std::unordered_map<const Annotation*, std::unique_ptr<AnnotationView>> views_;
  std::unordered_map<QString, std::vector<std::unique_ptr<AnnotationView>>> reuseQueue_;
  std::vector<std::shared_ptr<ClusterAnnotation>> clusters_;
  AnnotationPtr selected_;
  const Annotation* pressed_ = nullptr;
  double clusterRadius_ = 44;
  double clusteredZoom_ = -1;
  bool clusteringScheduled_ = false;
};

}  // namespace mapcanvas
