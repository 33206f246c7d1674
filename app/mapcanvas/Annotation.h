#pragma once

#include "mapcanvas/Geo.h"

#include <QObject>
#include <QString>

#include <memory>

namespace mapcanvas {

// A point of interest on the map. The map draws it through an annotation view from its delegate.
// Setting the coordinate moves it on every map that shows it.
class Annotation : public QObject {
  Q_OBJECT
 public:
  explicit Annotation(Coordinate coordinate = {}, QString title = {}, QString subtitle = {});
  ~Annotation() override;

  Coordinate coordinate() const { return coordinate_; }
  void setCoordinate(Coordinate coordinate);
  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString subtitle() const { return subtitle_; }
  void setSubtitle(const QString& subtitle) { subtitle_ = subtitle; }

  // Annotations that share a non-empty identifier and would overlap on screen are drawn as one
  // cluster; annotations without one never cluster and are always drawn. It lives on the annotation
  // rather than its view, so the map can group thousands of pins without making a view for each.
  QString clusteringIdentifier() const { return clusteringIdentifier_; }
  void setClusteringIdentifier(const QString& identifier);

 signals:
  void coordinateChanged();
  void clusteringIdentifierChanged();

 private:
  Coordinate coordinate_;
  QString title_;
  QString subtitle_;
  QString clusteringIdentifier_;
};

using AnnotationPtr = std::shared_ptr<Annotation>;

}  // namespace mapcanvas
