#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The scene run over the library: /api/ai/apple_refresh.
void installAiRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
