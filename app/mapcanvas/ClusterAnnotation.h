#pragma once

#include "mapcanvas/Annotation.h"

#include <vector>

namespace mapcanvas {

// Annotations drawn as one because they would overlap at the current zoom. Members keep the order
// in which they were added to the map; the cluster stands at their centroid in map points.
class ClusterAnnotation : public Annotation {
  Q_OBJECT
 public:
  explicit ClusterAnnotation(std::vector<AnnotationPtr> members);

  const std::vector<AnnotationPtr>& memberAnnotations() const { return members_; }
  // The centroid of the members' map points.
  static Coordinate centroid(const std::vector<AnnotationPtr>& members);

 private:
  std::vector<AnnotationPtr> members_;
};

}  // namespace mapcanvas
