#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Backup folder pairs and their merge: /api/folders.
void installFolderMergeRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
