#pragma once

#include "mapcanvas/Geo.h"

#include <QString>

#include <memory>

namespace mapcanvas {

// A shape laid over the map, drawn by the renderer the map's delegate gives it. Subclasses may add
// their own data and renderers.
class Overlay {
 public:
  virtual ~Overlay();
  // The map area the overlay may draw in.
  virtual MapRect boundingMapRect() const = 0;
  // The middle of the overlay.
  virtual Coordinate coordinate() const;

  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }

 private:
  QString title_;
};

using OverlayPtr = std::shared_ptr<Overlay>;

// Where an overlay sits among the map's layers: under the place names or over them. Within a level,
// later overlays draw over earlier ones.
enum class OverlayLevel { AboveRoads, AboveLabels };

}  // namespace mapcanvas
