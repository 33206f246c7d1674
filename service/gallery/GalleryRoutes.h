#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The library's pages and search: /api/gallery, /api/search.
void installGalleryRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
