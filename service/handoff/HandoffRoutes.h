#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Resolves a set of photos handed to another workspace: /api/handoff.
void installHandoffRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
