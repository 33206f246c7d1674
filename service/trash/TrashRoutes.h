#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Moves to the Trash and restores from it: /api/macos/trash, /api/trash.
void installTrashRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
