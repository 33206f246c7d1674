#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The applications a photo can be opened with (api/macos/apps) and opening it with one
// (api/macos/open).
void installAppRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
