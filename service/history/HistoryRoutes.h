#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The operation history and its undo: /api/history.
void installHistoryRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
