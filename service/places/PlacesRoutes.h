#pragma once

#include <httplib.h>

namespace orvane {

// GET /api/places/reverse: a short place name for a coordinate, offline.
void installPlacesRoutes(httplib::Server& server);

}  // namespace orvane
