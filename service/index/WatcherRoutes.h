#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// File and volume events from the application's watcher: /api/watcher.
void installWatcherRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
