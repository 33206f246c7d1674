#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Starts a scan of the roots: /api/scan/start.
void installScanRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
