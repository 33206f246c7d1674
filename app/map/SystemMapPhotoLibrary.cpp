/*
 * Reads the system photo library for the map, as display points for located stills or as a payload
 * for matching local photos by name, size and day. Both public coroutines first settle access
 * through mayRead(), then hand the reading to a worker thread and wait for it. The helpers in the
 * anonymous namespace do that reading from the library and their arguments alone, so the library
 * has to outlive a read in progress.
 */
#include "SystemMapPhotoLibrary.h"

#include "photolibrary/SystemPhotoLibrary.h"

#include <QFuture>
#include <QLocale>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include <qcoro/qcorofuture.h>

namespace {

using photolib::Asset;
using photolib::AssetResource;
using photolib::ResourceType;

bool validCoordinate(const photolib::Coordinate& c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90 &&
         std::fabs(c.longitude) <= 180;
}

QString localText(const QDateTime& date, const QString& pattern) {
  // The C locale keeps the text the same whatever the user's language. The day is the local one:
  // 23:30 UTC falls on the next day at UTC+8.
  return QLocale::c().toString(date.toLocalTime(), pattern);
}

std::vector<MapPhotoPoint> geotaggedPoints(const SystemPhotoLibrary& library, int limit) {
  photolib::FetchOptions options;
  options.mediaType = photolib::MediaType::Image;
  options.sort = photolib::FetchOptions::Sort::CreationDateDescending;
  // The limit goes to the fetch, before the filters below, so fewer points than the limit may come
  // back.
  options.fetchLimit = std::max(0, limit);
  std::vector<MapPhotoPoint> points;
  if (limit <= 0) return points;
  for (const Asset& asset : library.fetchAssets(options)) {
    if (asset.mediaSubtypes & photolib::MediaSubtype::Screenshot) continue;
    if (!asset.creationDate || !asset.location || !validCoordinate(*asset.location)) continue;
    const photolib::Coordinate& at = *asset.location;
    // Cameras without a fix write zeros.
    if (std::fabs(at.latitude) <= 0.0001 && std::fabs(at.longitude) <= 0.0001) continue;
    const bool panorama = asset.mediaSubtypes & photolib::MediaSubtype::Panorama;
    points.push_back(MapPhotoPoint::make(
        QStringLiteral("phasset://") + asset.localIdentifier,
        QStringLiteral("系统相册 · ") + localText(*asset.creationDate, QStringLiteral("MM.dd HH:mm")),
        localText(*asset.creationDate, QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("系统相册"),
        QStringLiteral("系统相册"), at.latitude, at.longitude,
        panorama ? QStringLiteral("全景与风光") : QStringLiteral("风光与纪实"), asset.isFavorite ? 26.0 : 12.0,
        asset.pixelWidth, asset.pixelHeight, *asset.creationDate));
  }
  return points;
}

// The resource an item is known by: its first photo or video, else its first of any kind.
const AssetResource* namingResource(const std::vector<AssetResource>& resources) {
  // The order of the resources decides, not the order of the cases. The result points into the
  // vector and is valid only as long as the vector is.
  for (const AssetResource& r : resources) {
    switch (r.type) {
      case ResourceType::Photo:
      case ResourceType::FullSizePhoto:
      case ResourceType::AlternatePhoto:
      case ResourceType::Video:
      case ResourceType::FullSizeVideo:
        return &r;
      default:
        break;
    }
  }
  return resources.empty() ? nullptr : &resources.front();
}

// Images first, then videos: of two items with one identity (name, size and day) the first
// found is kept.
ApplePhotoLocationPayload locationPayload(const SystemPhotoLibrary& library, const std::function<void(qint64)>& progress) {
  constexpr qint64 kReportEvery = 500;
  const std::vector<Asset> assets = library.fetchAllMediaAssets();
  ApplePhotoLocationPayload payload;
  payload.points.reserve(assets.size());
  QSet<QString> seen;  // key and day
  qint64 lastReport = 0;
  for (qint64 position = 0; position < static_cast<qint64>(assets.size()); ++position) {
    const Asset& asset = assets[static_cast<size_t>(position)];
    // This zero test is tighter than the one for map points: 0.00005 in both values is dropped
    // there and kept here.
    if (!asset.location || !validCoordinate(*asset.location) ||
        (std::fabs(asset.location->latitude) < 0.000001 && std::fabs(asset.location->longitude) < 0.000001)) {
      continue;
    }
    // An item without files, or whose file has no name, has nothing a local photo could be
    // matched by.
    const std::vector<AssetResource> resources = library.resources(asset.localIdentifier);
    const AssetResource* named = namingResource(resources);
    if (!named || named->originalFilename.isEmpty()) continue;
    ApplePhotoLocationPoint point;
    point.fileName = named->originalFilename.toLower();
    // Width and height fall back to the asset's own separately.
    point.width = named->pixelWidth > 0 ? named->pixelWidth : asset.pixelWidth;
    point.height = named->pixelHeight > 0 ? named->pixelHeight : asset.pixelHeight;
    point.date = asset.creationDate ? localText(*asset.creationDate, QStringLiteral("yyyy-MM-dd")) : QString();
    // IMG_0001.JPG at 4032 × 3024 gives img_0001.jpg|4032|3024, and the identity below appends the
    // day. An undated item has an empty day, so two undated items with one key count as one.
    point.key = QStringLiteral("%1|%2|%3").arg(point.fileName).arg(point.width).arg(point.height);
    point.latitude = asset.location->latitude;
    point.longitude = asset.location->longitude;
    const QString identity = point.key + QLatin1Char('|') + point.date;
    if (seen.contains(identity)) continue;
    seen.insert(identity);
    payload.points.push_back(std::move(point));
    // Tested just after an item is kept, so a run of skipped items delays the report: with 500 to
    // 519 skipped it comes at 520 at the earliest. The callback runs on the worker thread.
    if (progress && position - lastReport >= kReportEvery) {
      lastReport = position;
      progress(position);
    }
  }
  // The closing report carries the full count, 0 for an empty library.
  if (progress) progress(static_cast<qint64>(assets.size()));
  return payload;
}

}  // namespace

QCoro::Task<bool> SystemMapPhotoLibrary::mayRead() {
  photolib::AuthorizationStatus status = library_.authorizationStatus();
  // The user is asked only in the undecided state; an earlier refusal is taken as it stands.
  if (status == photolib::AuthorizationStatus::NotDetermined) status = co_await library_.requestAuthorization();
  co_return photolib::isGranted(status);
}

QCoro::Task<std::vector<MapPhotoPoint>> SystemMapPhotoLibrary::fetchGeotaggedPoints(int limit) {
  const bool granted = co_await mayRead();
  if (!granted) co_return {};
  SystemPhotoLibrary* library = &library_;
  QFuture<std::vector<MapPhotoPoint>> reading =
      QtConcurrent::run([library, limit] { return geotaggedPoints(*library, limit); });
  std::vector<MapPhotoPoint> points = co_await reading;
  co_return points;
}

QCoro::Task<PhotoLibraryLocationResult> SystemMapPhotoLibrary::buildLocationPayload(
    std::function<void(qint64)> progress) {
  const bool granted = co_await mayRead();
  // A refusal is reported as an error here, where fetchGeotaggedPoints() returns an empty list.
  if (!granted) co_return PhotoLibraryLocationResult{std::nullopt, PhotoLibraryIndexError{}};
  SystemPhotoLibrary* library = &library_;
  QFuture<ApplePhotoLocationPayload> reading =
      QtConcurrent::run([library, progress] { return locationPayload(*library, progress); });
  ApplePhotoLocationPayload payload = co_await reading;
  co_return PhotoLibraryLocationResult{std::move(payload), std::nullopt};
}
