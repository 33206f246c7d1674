#include "MapGPSAssistStore.h"

#include "MapGeometry.h"
#include "core/NativeColdCache.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <map>

using namespace std::chrono_literals;

MapGPSAssistStore::MapGPSAssistStore(QUrl baseUrl, QObject* parent) : QObject(parent), baseUrl_(std::move(baseUrl)) {}

MapGPSAssistStore& MapGPSAssistStore::shared() {
  static auto* store = new MapGPSAssistStore;
  return *store;
}

const MissingGPSCluster* MapGPSAssistStore::selectedCluster() const {
  for (const MissingGPSCluster& c : clusters_) {
    if (c.id == selectedClusterID_) return &c;
  }
  return nullptr;
}

bool MapGPSAssistStore::isWholeClusterSelected() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || c->photos.empty()) return false;
  return std::all_of(c->photos.begin(), c->photos.end(),
                     [&](const MissingGPSPhotoItem& p) { return selectedPhotoPaths_.contains(p.filePath); });
}

QCoro::Task<> MapGPSAssistStore::load(bool refresh) {
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = ++generation_;
  setLoading(true);
  if (clusters_.empty() && !refresh) {
    const std::optional<ColdCacheEnvelope> cached =
        co_await NativeColdCache::loadLatest(QString::fromLatin1(kCacheModule), QString::fromLatin1(kCacheKey));
    if (!self || generation != generation_) co_return;
    if (cached && !liveArrived_) {
      if (auto reply = MissingGPSReply::parse(cached->rawJSON)) {
        cachedRevision_ = cached->dbRevision;
        apply(std::move(*reply));
        emit cacheStateChanged();
      }
    }
  }
  ServiceHttp::Query query{{QStringLiteral("limit"), QString::number(kLoadLimit)}};
  if (refresh) query.append({QStringLiteral("refresh"), QStringLiteral("1")});
  const HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/missing-gps"), query), 20s);
  if (!self || generation != generation_) co_return;
  // Only a 200 is an answer: an error body must not read as "nothing is missing".
  std::optional<MissingGPSReply> parsed = reply.isOk() ? MissingGPSReply::parse(reply.body) : std::nullopt;
  if (!parsed) {
    liveCheckFailed_ = true;
    emit cacheStateChanged();
    setStatus(reply.detail().value_or(reply.isHttp() ? QStringLiteral("加载无定位照片失败 (HTTP %1)").arg(reply.status)
                                                     : QStringLiteral("加载无定位照片失败：%1").arg(reply.errorText)));
    setLoading(false);
    co_return;
  }
  liveArrived_ = true;
  liveCheckFailed_ = false;
  apply(std::move(*parsed));
  setStatus(QString());
  setLoading(false);
  const std::optional<qint64> revision = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
  if (!self) co_return;
  if (revision) {
    liveRevision_ = *revision;
    cachedRevision_.reset();
    emit cacheStateChanged();
    co_await NativeColdCache::save(QString::fromLatin1(kCacheModule), *revision, QString::fromLatin1(kCacheKey), reply.body);
  } else {
    emit cacheStateChanged();
  }
}

void MapGPSAssistStore::apply(MissingGPSReply reply) {
  totalMissing_ = reply.totalMissing;
  inferable_ = reply.inferable;
  excludedSummary_ = reply.excludedSummary;
  clusters_ = std::move(reply.clusters);
  emit countsChanged();
  emit clustersChanged();
  rebuildDays();
  // Keep the user's day and cluster when they still exist; otherwise the first day.
  const bool dayKept = std::any_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == selectedDate_; });
  if (!dayKept) {
    selectedDate_ = days_.empty() ? QString() : days_.front().date;
    emit selectedDateChanged();
  }
  rebuildVisible();
  if (!selectedCluster()) clearActiveSelection();
}

void MapGPSAssistStore::rebuildDays() {
  std::vector<MissingGPSDaySummary> days;
  std::map<QString, size_t> at;
  for (const MissingGPSCluster& c : clusters_) {
    auto [it, fresh] = at.emplace(c.date, days.size());
    if (fresh) days.push_back({c.date, 0, 0});
    days[it->second].photoCount += c.photoCount;
    days[it->second].clusterCount += 1;
  }
  days_ = std::move(days);
}

void MapGPSAssistStore::rebuildVisible() {
  visibleClusters_.clear();
  for (const MissingGPSCluster& c : clusters_) {
    if (c.date == selectedDate_) visibleClusters_.push_back(c);
  }
  emit clustersChanged();
}

void MapGPSAssistStore::selectDay(const QString& date) {
  selectedDate_ = date;
  emit selectedDateChanged();
  rebuildVisible();
  const MissingGPSCluster* c = selectedCluster();
  if (c && c->date != date) clearActiveSelection();
}

void MapGPSAssistStore::selectCluster(const QString& id) {
  if (id == selectedClusterID_) return;
  selectedClusterID_ = id;
  const MissingGPSCluster* c = selectedCluster();
  selectedPhotoPaths_.clear();
  if (c) {
    for (const MissingGPSPhotoItem& p : c->photos) selectedPhotoPaths_.insert(p.filePath);
  }
  focusedPhotoPath_ = c && !c->photos.empty() ? c->photos.front().filePath : QString();
  picked_ = c ? initialPosition(*c) : std::nullopt;
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
  emit pickedCoordinateChanged();
  if (c) {
    const std::optional<MapCoordinate> center = picked_;
    if (center) emit cameraRequested(*center, cameraAltitude(*c));
  }
}

void MapGPSAssistStore::clearActiveSelection() {
  selectedClusterID_.clear();
  selectedPhotoPaths_.clear();
  focusedPhotoPath_.clear();
  picked_.reset();
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
  emit pickedCoordinateChanged();
}

void MapGPSAssistStore::focusSinglePhoto(const QString& path) {
  focusedPhotoPath_ = path;
  selectedPhotoPaths_ = {path};
  emit focusedPhotoPathChanged();
  emit selectedPhotosChanged();
}

void MapGPSAssistStore::togglePhotoSelection(const QString& path) {
  if (selectedPhotoPaths_.contains(path)) {
    selectedPhotoPaths_.remove(path);
  } else {
    selectedPhotoPaths_.insert(path);
  }
  focusedPhotoPath_ = path;
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
}

void MapGPSAssistStore::selectAll() {
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return;
  if (isWholeClusterSelected()) {
    selectedPhotoPaths_.clear();
  } else {
    for (const MissingGPSPhotoItem& p : c->photos) selectedPhotoPaths_.insert(p.filePath);
  }
  emit selectedPhotosChanged();
}

void MapGPSAssistStore::pickCoordinateOnMap(MapCoordinate coordinate) {
  if (std::abs(coordinate.latitude) > 90 || std::abs(coordinate.longitude) > 180) return;
  picked_ = coordinate;
  emit pickedCoordinateChanged();
}

void MapGPSAssistStore::setTrackpadPanPickMode(bool on) {
  trackpadPanPickMode_ = on;
  emit trackpadPanPickModeChanged();
}

std::optional<MapCoordinate> MapGPSAssistStore::initialPosition(const MissingGPSCluster& cluster) {
  if (cluster.suggested) return cluster.suggested;
  if (cluster.prevAnchor) return cluster.prevAnchor->coordinate;
  if (cluster.nextAnchor) return cluster.nextAnchor->coordinate;
  return std::nullopt;
}

double MapGPSAssistStore::cameraAltitude(const MissingGPSCluster& cluster) {
  double spanKm = cluster.radiusMeters / 1000.0;
  if (cluster.prevAnchor && cluster.nextAnchor)
    spanKm = std::max(spanKm, MapGeometry::distanceKm(cluster.prevAnchor->coordinate, cluster.nextAnchor->coordinate));
  return std::clamp(spanKm * 2600.0, 650.0, 2800.0);
}

void MapGPSAssistStore::setLoading(bool on) {
  isLoading_ = on;
  emit isLoadingChanged();
}

void MapGPSAssistStore::setStatus(QString text) {
  statusMessage_ = std::move(text);
  emit statusMessageChanged();
}
