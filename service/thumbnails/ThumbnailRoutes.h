#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Thumbnails of indexed and analysed photos: /api/thumbnail.
void installThumbnailRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
