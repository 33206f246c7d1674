/*
 * Holds the parts of an overlay that don't depend on its shape; its coordinate comes from the
 * centre of the bounding rect.
 */
#include "Overlay.h"

namespace mapcanvas {

Overlay::~Overlay() = default;

Coordinate Overlay::coordinate() const { return coordinateFor(boundingMapRect().center()); }

}  // namespace mapcanvas
