/*
 * Reads the system photo library, has the service group its stills, and writes a position back
 * into chosen assets. A scan runs from permission to a fetch on a worker thread, then through
 * requestOf() to the service, and the parsed reply is renamed for display. The search for a nearby
 * located photo also fetches on a worker and leaves the choice to nearest(). The class keeps no
 * state: the caller passes in the library, which has to live until the awaited work has ended.
 */
#include "MapGPSSystemLibrarySource.h"

#include "core/ServiceHttp.h"
#include "photolibrary/SystemPhotoLibrary.h"

#include <QFuture>
#include <QJsonArray>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>

#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {

// Put before the asset's identifier in each request item, so the ids the service is given carry
// the scheme.
const QString kScheme = QStringLiteral("phasset://");
constexpr int kNearbyLimit = 30;

std::vector<photolib::Asset> newestStills(const SystemPhotoLibrary& library) {
  photolib::FetchOptions options;
  options.mediaType = photolib::MediaType::Image;
  options.sort = photolib::FetchOptions::Sort::CreationDateDescending;
  // With the descending sort, the limit drops the oldest stills and keeps the newest.
  options.fetchLimit = MapGPSSystemLibrarySource::kNewest;
  return library.fetchAssets(options);
}

}  // namespace

bool MapGPSSystemLibrarySource::isGranted(const SystemPhotoLibrary& library) {
  return photolib::isGranted(library.authorizationStatus());
}

QJsonObject MapGPSSystemLibrarySource::requestOf(const std::vector<photolib::Asset>& assets, int limit) {
  QJsonArray located, missing;
  for (const photolib::Asset& asset : assets) {
    // A still without a creation date has no time to be grouped by, so it goes into neither list,
    // and so do screenshots.
    if (!asset.creationDate || (asset.mediaSubtypes & photolib::MediaSubtype::Screenshot)) continue;
    // The C locale keeps the digits and separators of the time the same whatever the user's
    // language.
    const QString time = QLocale::c().toString(asset.creationDate->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QJsonObject item{{QStringLiteral("id"), kScheme + asset.localIdentifier}, {QStringLiteral("time"), time}};
    // A position that is not finite, out of range or practically at 0, 0 counts as missing. One on
    // the equator, such as latitude 0 and longitude 10, is still usable, because only both values
    // near zero rule it out.
    const bool usable = asset.location && std::isfinite(asset.location->latitude) && std::isfinite(asset.location->longitude) &&
                        std::abs(asset.location->latitude) <= 90 && std::abs(asset.location->longitude) <= 180 &&
                        (std::abs(asset.location->latitude) >= 1e-6 || std::abs(asset.location->longitude) >= 1e-6);
    if (usable) {
      item.insert(QStringLiteral("latitude"), asset.location->latitude);
      item.insert(QStringLiteral("longitude"), asset.location->longitude);
      located.append(item);
    } else {
      missing.append(item);
    }
  }
  return {{QStringLiteral("located"), located}, {QStringLiteral("missing"), missing}, {QStringLiteral("limit"), limit}};
}

QCoro::Task<std::optional<MissingGPSReply>> MapGPSSystemLibrarySource::scan(QUrl service, SystemPhotoLibrary& library,
                                                                             int limit, bool mayPrompt) {
  photolib::AuthorizationStatus status = library.authorizationStatus();
  if (mayPrompt && status == photolib::AuthorizationStatus::NotDetermined) status = co_await library.requestAuthorization();
  if (!photolib::isGranted(status)) co_return std::nullopt;
  SystemPhotoLibrary* source = &library;
  // The fetch of up to 12,000 assets and the building of the JSON run off the calling thread; the
  // coroutine resumes with the finished object.
  QFuture<QJsonObject> reading = QtConcurrent::run([source, limit] { return requestOf(newestStills(*source), limit); });
  const QJsonObject request = co_await reading;
  const QUrl url = ServiceHttp::endpoint(service, QStringLiteral("api/map/missing-gps/library"));
  const HttpReply reply = co_await ServiceHttp::postJson(url, request, 30s);
  if (!reply.isOk()) co_return std::nullopt;
  std::optional<MissingGPSReply> parsed = MissingGPSReply::parse(reply.body);
  // Names are put in only after a successful parse; a reply that cannot be parsed is returned as
  // none, like a failed request.
  if (parsed) nameLibraryClusters(*parsed);
  co_return parsed;
}

void MapGPSSystemLibrarySource::nameLibraryClusters(MissingGPSReply& reply) {
  const QString camera = QStringLiteral("系统相册照片");
  for (MissingGPSCluster& c : reply.clusters) {
    c.source = MapGPSSource::system;
    c.cameraModel = camera;
    for (size_t i = 0; i < c.photos.size(); ++i) {
      // Numbers start at 1 in each cluster, so two clusters both have a "#1"; the name is for
      // display and does not identify a photo.
      c.photos[i].fileName = QStringLiteral("系统相册 #%1").arg(i + 1);
      c.photos[i].cameraModel = camera;
    }
    if (c.prevAnchor) c.prevAnchor->fileName = QStringLiteral("前序锚点");
    if (c.nextAnchor) c.nextAnchor->fileName = QStringLiteral("后序锚点");
  }
}

QCoro::Task<GPSWriteOutcome> MapGPSSystemLibrarySource::write(SystemPhotoLibrary& library, QStringList assetIDs,
                                                            MapCoordinate coordinate) {
  if (assetIDs.isEmpty()) co_return GPSWriteOutcome{true, QStringLiteral("已写入系统相册照片位置（0 张）✓")};
  photolib::AuthorizationStatus status = library.authorizationStatus();
  if (status == photolib::AuthorizationStatus::NotDetermined) status = co_await library.requestAuthorization();
  if (!photolib::isGranted(status)) co_return GPSWriteOutcome{false, QStringLiteral("未授予系统相册读写权限")};
  // Assets deleted since the scan are not returned here, so asking for five of which three remain
  // writes three and reports three.
  const std::vector<photolib::Asset> found = library.fetchAssets(assetIDs);
  if (found.empty()) co_return GPSWriteOutcome{true, QStringLiteral("已写入系统相册照片位置（0 张）✓")};
  photolib::ChangeSet changes;
  for (const photolib::Asset& asset : found) {
    changes.locationChanges.emplace_back(asset.localIdentifier, photolib::Coordinate{coordinate.latitude, coordinate.longitude});
  }
  // All positions go in as one change set with one result, so the message below counts either all
  // the found assets or none.
  const photolib::Result<QStringList> result = library.performChangesAndWait(changes);
  if (!result.ok()) {
    co_return GPSWriteOutcome{false, result.error().description.isEmpty() ? QStringLiteral("系统相册写入失败")
                                                                           : result.error().description};
  }
  co_return GPSWriteOutcome{true, QStringLiteral("已写入系统相册照片位置（%1 张）✓").arg(found.size())};
}

std::optional<MapGPSSystemLibrarySource::Twin> MapGPSSystemLibrarySource::nearest(const std::vector<photolib::Asset>& assets,
                                                                                const QDateTime& moment, int windowSeconds) {
  std::optional<Twin> best;
  qint64 bestGap = 0;
  for (const photolib::Asset& asset : assets) {
    if (!asset.creationDate || !asset.location || !std::isfinite(asset.location->latitude) ||
        std::abs(asset.location->latitude) > 90 || std::abs(asset.location->longitude) > 180)
      continue;
    // The absolute gap treats a photo taken before the moment like one taken after it.
    const qint64 gap = std::abs(asset.creationDate->secsTo(moment));
    // A gap equal to the window still counts: with 720 seconds, 720 passes and 721 does not. On a
    // tie the asset listed first stays.
    if (gap > windowSeconds || (best && gap >= bestGap)) continue;
    bestGap = gap;
    // Minutes are rounded to the nearest, so a gap of 95 seconds is given as 2 and one of 20
    // seconds as 0.
    best = Twin{{asset.location->latitude, asset.location->longitude}, int(std::lround(gap / 60.0)), asset.localIdentifier};
  }
  return best;
}

QCoro::Task<std::optional<MapGPSSystemLibrarySource::Twin>> MapGPSSystemLibrarySource::findNearbyLocatedPhoto(
    SystemPhotoLibrary& library, QDateTime moment, int windowSeconds) {
  // Never asks for access: a clue is not worth a prompt.
  if (!isGranted(library)) co_return std::nullopt;
  SystemPhotoLibrary* source = &library;
  QFuture<std::optional<Twin>> reading = QtConcurrent::run([source, moment, windowSeconds] {
    photolib::FetchOptions options;
    options.mediaType = photolib::MediaType::Image;
    options.fetchLimit = kNearbyLimit;
    // The fetch is narrowed to the window first, for 12:00 and 720 seconds from 11:48 to 12:12, so
    // the limit of 30 is spent on photos near the moment.
    options.createdBetween = std::pair(moment.addSecs(-windowSeconds), moment.addSecs(windowSeconds));
    return nearest(source->fetchAssets(options), moment, windowSeconds);
  });
  co_return co_await reading;
}
