#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The revision a client's caches are checked against: /api/cache.
void installCacheRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
