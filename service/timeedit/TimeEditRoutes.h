#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The capture-time edit: /api/photos/time.
void installTimeEditRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
