#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Installs every endpoint family of the service on the server.
void installRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
