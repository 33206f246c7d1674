#pragma once

#include "mapcanvas/Camera.h"
#include "mapcanvas/Viewport.h"

#include <QImage>
#include <QString>

namespace mapcanvas {

// A picture of the base map (tiles and place names, no overlays or annotations) and the means to
// place things on it.
class MapSnapshot {
 public:
  MapSnapshot() = default;
  MapSnapshot(QImage image, Viewport viewport, bool fullyRendered, QString error)
      : image_(std::move(image)), viewport_(viewport), fullyRendered_(fullyRendered), error_(std::move(error)) {}

  // Logical pixels of image().size() / devicePixelRatio; null when cancelled.
  const QImage& image() const { return image_; }
  const Viewport& viewport() const { return viewport_; }
  // Where a coordinate falls on the picture, in logical pixels.
  QPointF pointFor(Coordinate coordinate) const;
  // Every tile was there; otherwise missing ones were stood in for and error() says why.
  bool isFullyRendered() const { return fullyRendered_; }
  QString error() const { return error_; }
  bool isNull() const { return image_.isNull(); }
  // The tiles' source (empty for the offline world) and the credit it asks for.
  const QString& sourceId() const { return sourceId_; }
  const QString& attribution() const { return attribution_; }
  void setSource(QString sourceId, QString attribution) {
    sourceId_ = std::move(sourceId);
    attribution_ = std::move(attribution);
  }

 private:
  QImage image_;
  Viewport viewport_;
  bool fullyRendered_ = false;
  QString error_;
  QString sourceId_;
  QString attribution_;
};

}  // namespace mapcanvas
