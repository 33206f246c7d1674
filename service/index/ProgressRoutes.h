#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The start-up probe: /api/gallery/progress.
void installProgressRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
