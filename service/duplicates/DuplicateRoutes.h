#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Strict duplicates, their cleanup plan and trash: /api/duplicates.
void installDuplicateRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
