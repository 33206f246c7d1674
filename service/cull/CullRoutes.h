#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Cull sessions, their overview and previews: /api/cull.
void installCullRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
