#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Folder access of the registered roots: /api/macos/fda_status.
void installMacosRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
