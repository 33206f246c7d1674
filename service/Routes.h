#pragma once

#include "ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Every endpoint family of the service, one file each.
void installRoutes(httplib::Server& server, ServiceContext& context);

void installProgressRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
