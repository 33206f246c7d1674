/*
 * Declares the single entry point that registers the service's HTTP endpoints, along with the
 * per-family installers it runs. They share one signature, so each family receives the same server
 * and the same ServiceContext by reference. Registration should be complete before the server
 * starts listening, because cpp-httplib does not lock its handler lists.
 */
#pragma once

#include "ServiceContext.h"

#include <httplib.h>

namespace orvane {

// Every endpoint family of the service, one file each.
void installRoutes(httplib::Server& server, ServiceContext& context);

// Declaring an installer registers nothing by itself; a new family also needs its call in
// installRoutes. The order of these declarations has no effect, unlike the order of the calls.
void installProgressRoutes(httplib::Server& server, ServiceContext& context);
void installThumbnailRoutes(httplib::Server& server, ServiceContext& context);
void installCacheRoutes(httplib::Server& server, ServiceContext& context);
void installWatcherRoutes(httplib::Server& server, ServiceContext& context);
void installScanRoutes(httplib::Server& server, ServiceContext& context);
void installGalleryRoutes(httplib::Server& server, ServiceContext& context);
void installMacosRoutes(httplib::Server& server, ServiceContext& context);
void installTrashRoutes(httplib::Server& server, ServiceContext& context);
void installAiRoutes(httplib::Server& server, ServiceContext& context);
void installHandoffRoutes(httplib::Server& server, ServiceContext& context);
void installMapRoutes(httplib::Server& server, ServiceContext& context);
void installCullRoutes(httplib::Server& server, ServiceContext& context);
void installCullActionRoutes(httplib::Server& server, ServiceContext& context);
void installAppRoutes(httplib::Server& server, ServiceContext& context);
void installDuplicateRoutes(httplib::Server& server, ServiceContext& context);
void installFolderMergeRoutes(httplib::Server& server, ServiceContext& context);
void installBurstRoutes(httplib::Server& server, ServiceContext& context);
void installHistoryRoutes(httplib::Server& server, ServiceContext& context);
void installTaskRoutes(httplib::Server& server, ServiceContext& context);
void installTimeEditRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
