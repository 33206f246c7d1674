#pragma once

#include "mapcanvas/AnnotationView.h"

namespace mapcanvas {

// The view the map draws when its delegate offers none: a pin in the accent colour whose tip marks
// the point, or for a cluster a disc with the number of its members.
class MarkerAnnotationView : public AnnotationView {
 public:
  static inline const QString kReuseIdentifier = QStringLiteral("MapMarker");
  static inline const QString kClusterReuseIdentifier = QStringLiteral("MapClusterMarker");

  explicit MarkerAnnotationView(AnnotationPtr annotation);
  // Sets size and offset for the kind of annotation (pin or cluster).
  void configure();

 protected:
  void paint(QPainter& painter) const override;
  bool hitTest(QPointF local) const override;

 private:
  int clusterCount() const;
};

}  // namespace mapcanvas
