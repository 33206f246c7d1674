#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// What a cull session does with its photos: decide, reset, trash, analyse, hand off.
void installCullActionRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
