#include "Routes.h"

namespace orvane {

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
  installBurstRoutes(server, context);
}

}  // namespace orvane
