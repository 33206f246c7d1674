#include "MapSnapshot.h"

namespace mapcanvas {

QPointF MapSnapshot::pointFor(Coordinate coordinate) const {
  MapPoint p = mapPointFor(coordinate);
  p.x += viewport_.worldOffsetFor(p);
  return viewport_.toScreen(p);
}

}  // namespace mapcanvas
