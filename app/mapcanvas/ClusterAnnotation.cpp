#include "ClusterAnnotation.h"

namespace mapcanvas {

ClusterAnnotation::ClusterAnnotation(std::vector<AnnotationPtr> members)
    : Annotation(centroid(members)), members_(std::move(members)) {
  setTitle(QString::number(members_.size()));
}

Coordinate ClusterAnnotation::centroid(const std::vector<AnnotationPtr>& members) {
  if (members.empty()) return {};
  double x = 0, y = 0;
  for (const AnnotationPtr& m : members) {
    const MapPoint p = mapPointFor(m->coordinate());
    x += p.x;
    y += p.y;
  }
  const double n = double(members.size());
  return coordinateFor({x / n, y / n});
}

}  // namespace mapcanvas
