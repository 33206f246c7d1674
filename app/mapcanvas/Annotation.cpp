#include "Annotation.h"

namespace mapcanvas {

Annotation::Annotation(Coordinate coordinate, QString title, QString subtitle)
    : coordinate_(coordinate), title_(std::move(title)), subtitle_(std::move(subtitle)) {}

Annotation::~Annotation() = default;

void Annotation::setCoordinate(Coordinate coordinate) {
  if (coordinate == coordinate_) return;
  coordinate_ = coordinate;
  emit coordinateChanged();
}

void Annotation::setClusteringIdentifier(const QString& identifier) {
  if (identifier == clusteringIdentifier_) return;
  clusteringIdentifier_ = identifier;
  emit clusteringIdentifierChanged();
}

}  // namespace mapcanvas
