#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Photos on the map, their places and backfill: /api/map.
void installMapRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
