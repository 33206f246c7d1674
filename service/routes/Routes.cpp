/*
 * Wires the HTTP server to the endpoint families by calling their installers in turn, after one
 * process-wide OpenCV setting. The installers that need the database or the job list share one
 * context, and the scene handlers keep a reference to it, so it must outlive them. Work can begin
 * during installation, before a request arrives, so the context must be ready for use by then.
 */
#include "routes/Routes.h"

#include "applephotos/ApplePhotosRoutes.h"
#include "bursts/BurstRoutes.h"
#include "cull/CullActionRoutes.h"
#include "cull/CullRoutes.h"
#include "desktop/AppRoutes.h"
#include "desktop/MacosRoutes.h"
#include "drives/DriveRoutes.h"
#include "duplicates/DuplicateRoutes.h"
#include "gallery/GalleryRoutes.h"
#include "handoff/HandoffRoutes.h"
#include "history/HistoryRoutes.h"
#include "history/TaskRoutes.h"
#include "index/CacheRoutes.h"
#include "index/ProgressRoutes.h"
#include "index/ScanRoutes.h"
#include "index/WatcherRoutes.h"
#include "ingest/IngestRoutes.h"
#include "map/MapRoutes.h"
#include "merge/FolderMergeRoutes.h"
#include "places/PlacesRoutes.h"
#include "scene/AiRoutes.h"
#include "thumbnails/ThumbnailRoutes.h"
#include "timeedit/TimeEditRoutes.h"
#include "trash/TrashRoutes.h"

#include <opencv2/core/utility.hpp>

namespace orvane {

void installRoutes(httplib::Server& server, ServiceContext& context) {
  // Every analysis spreads its photos over threads of its own, one photo to a thread. OpenCV's
  // pool under them would only contend, and would run the scene run's work at normal priority.
  cv::setNumThreads(0);
  // httplib tries handlers in the order they were registered, so if two patterns match one path,
  // the earlier one answers.
  installProgressRoutes(server, context);
  installThumbnailRoutes(server, context);
  installCacheRoutes(server, context);
  installWatcherRoutes(server, context);
  installScanRoutes(server, context);
  installGalleryRoutes(server, context);
  installMacosRoutes(server, context);
  installTrashRoutes(server, context);
  // Resumes a scene run at once when its mark is in the data folder, so the OpenCV setting above
  // has to come first.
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
  installPlacesRoutes(server);
  installApplePhotosRoutes(server, context);
  installDriveRoutes(server, context);
  installIngestRoutes(server, context);
}

}  // namespace orvane
