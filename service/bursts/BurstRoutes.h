#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Bursts of the library or of a folder: /api/bursts.
void installBurstRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
