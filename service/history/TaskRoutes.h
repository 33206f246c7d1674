#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The task center: running jobs and their stop.
void installTaskRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
