#pragma once

#include "vision/MapCoordinate.h"
#include "MapGPSAssignClient.h"
#include "MissingGPSRecords.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class SystemPhotoLibrary;
namespace photolib {
struct Asset;
}

// The system photo library ("系统相册") as a source of the GPS studio: its newest 12,000
// stills (screenshots left out) grouped into day clusters by the service's rules, and a
// position written into its assets. Paths of its photos are "phasset://" + identifier.
class MapGPSSystemLibrarySource {
 public:
  static constexpr int kNewest = 12000;

  // None without access (asked for only when mayPrompt) or when the service cannot group.
  static QCoro::Task<std::optional<MissingGPSReply>> scan(QUrl service, SystemPhotoLibrary& library, int limit,
                                                          bool mayPrompt);
  // Whether access is granted now, without asking.
  static bool isGranted(const SystemPhotoLibrary& library);
  // One change for all the assets; the count of those still in the library.
  static QCoro::Task<GPSWriteOutcome> write(SystemPhotoLibrary& library, QStringList assetIDs, MapCoordinate coordinate);

  // The located still of the library taken nearest to a moment, within the window either side
  // (at most 30 stills of that window are looked at, from the whole library).
  struct Twin {
    MapCoordinate coordinate;
    int gapMinutes = 0;
    QString assetID;
  };
  static QCoro::Task<std::optional<Twin>> findNearbyLocatedPhoto(SystemPhotoLibrary& library, QDateTime moment,
                                                                 int windowSeconds = 720);
  // The same over assets at hand (the library's, read on a worker thread).
  static std::optional<Twin> nearest(const std::vector<photolib::Asset>& assets, const QDateTime& moment, int windowSeconds);

  // The service's request for a set of assets: located and missing stills with local times.
  static QJsonObject requestOf(const std::vector<photolib::Asset>& assets, int limit);
  // The service's groups as the studio shows them: "系统相册 #n" photos of "系统相册照片", the
  // anchors named for their side.
  static void nameLibraryClusters(MissingGPSReply& reply);
};
