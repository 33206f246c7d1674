/*
 * Registers the service's endpoints on one httplib server by running each installer declared in
 * Routes.h, handing all of them the same server and context.
 */
#include "Routes.h"

namespace orvane {

// cpp-httplib picks the first registered handler whose pattern matches, so the earlier installer
// wins where two patterns overlap.
void installRoutes(httplib::Server& server, ServiceContext& context) {
  installProgressRoutes(server, context);
  installThumbnailRoutes(server, context);
  installCacheRoutes(server, context);
  installWatcherRoutes(server, context);
  installScanRoutes(server, context);
  installGalleryRoutes(server, context);
  installMacosRoutes(server, context);
  installTrashRoutes(server, context);
  installAiRoutes(server, context);
  installHandoffRoutes(server, context);
  installMapRoutes(server, context);
  installCullRoutes(server, context);
  installCullActionRoutes(server, context);
  installAppRoutes(server, context);
  installDuplicateRoutes(server, context);
  installFolderMergeRoutes(server, context);
  installBurstRoutes(server, context);
  installHistoryRoutes(server, context);
  installTaskRoutes(server, context);
  installTimeEditRoutes(server, context);
}

}  // namespace orvane
