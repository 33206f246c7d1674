#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

#include <functional>

namespace orvane {

// Thumbnails of indexed and analysed photos: /api/thumbnail.
void installThumbnailRoutes(httplib::Server& server, ServiceContext& context);

// Tests: run on a renderer before each render, told whether it is of the lane for photos
// larger than any camera's; a hook that waits holds that renderer. Empty: none.
void setRenderHookForTests(std::function<void(bool largeLane)> hook);

}  // namespace orvane
