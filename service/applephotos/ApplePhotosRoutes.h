#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The local photos missing from the system photo library, by the library index file the
// application writes: /api/apple/photos/status and /api/apple/photos/missing.
void installApplePhotosRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
