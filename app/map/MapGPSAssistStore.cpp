#include "MapGPSAssistStore.h"

#include "MapGPSAssignClient.h"
#include "MapGeometry.h"
#include "MapPlaceClient.h"
#include "core/Clock.h"
#include "core/NotificationHub.h"
#include "core/NativeColdCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTimer>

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
  // What a load lists can only raise the badge's counts; the quiet recount sets them.
  bool badge = false;
  for (const MissingGPSDaySummary& day : days_) {
    int& known = missingByDateAllSources_[day.date];
    badge = badge || known < day.photoCount;
    known = std::max(known, day.photoCount);
  }
  if (totalMissingAllSources_ < totalMissing_) {
    totalMissingAllSources_ = totalMissing_;
    badge = true;
  }
  if (badge) emit badgeChanged();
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
  userManuallyPicked_ = false;
  setPicked(c ? initialPosition(*c) : std::nullopt);
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
  if (picked_) reverseGeocode(*picked_, false);
  if (c) {
    const std::optional<MapCoordinate> center = picked_;
    if (center) emit cameraRequested(*center, cameraAltitude(*c));
  }
}

void MapGPSAssistStore::clearActiveSelection() {
  selectedClusterID_.clear();
  selectedPhotoPaths_.clear();
  focusedPhotoPath_.clear();
  userManuallyPicked_ = false;
  setPicked(std::nullopt);
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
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
  userManuallyPicked_ = true;
  setPicked(coordinate);
  clearSearchResults();
  reverseGeocode(coordinate, true);
}

void MapGPSAssistStore::setPicked(std::optional<MapCoordinate> coordinate) {
  // A name being looked up for the old position is no longer wanted.
  ++geocodeGeneration_;
  picked_ = coordinate;
  if (!coordinate && !pickedPlaceName_.isEmpty()) {
    pickedPlaceName_.clear();
    emit pickedPlaceNameChanged();
  }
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

void MapGPSAssistStore::setWriteEXIFToDisk(bool on) {
  writeEXIFToDisk_ = on;
  emit writeOptionsChanged();
}

void MapGPSAssistStore::setWriting(bool on) {
  isWriting_ = on;
  emit writingChanged();
}

int MapGPSAssistStore::activeWriteCount() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return 0;
  const int k = int(std::count_if(c->photos.begin(), c->photos.end(),
                                  [&](const MissingGPSPhotoItem& p) { return selectedPhotoPaths_.contains(p.filePath); }));
  if (k == 0) return c->photoCount;
  // A cluster can list more files than it carries as photos.
  if (k == int(c->photos.size()) && c->photoCount >= k) return c->photoCount;
  return k;
}

QCoro::Task<bool> MapGPSAssistStore::writeSelectedPhotos() {
  const MissingGPSCluster* selected = selectedCluster();
  if (!selected || !picked_) {
    setStatus(QStringLiteral("请先在左侧地图点击或拖动确定落点"));
    co_return false;
  }
  QPointer<MapGPSAssistStore> self(this);
  const MissingGPSCluster cluster = *selected;
  const MapCoordinate where = *picked_;
  setWriting(true);
  setStatus(QString());
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  const bool whole = cluster.photos.empty() ||
                     std::all_of(cluster.photos.begin(), cluster.photos.end(),
                                 [&](const MissingGPSPhotoItem& p) { return selectedPhotoPaths_.contains(p.filePath); });
  QStringList paths;
  if (whole) {
    paths = cluster.filePaths;
    if (paths.isEmpty()) {
      for (const MissingGPSPhotoItem& p : cluster.photos) paths << p.filePath;
    }
  } else {
    for (const MissingGPSPhotoItem& p : cluster.photos) {
      if (selectedPhotoPaths_.contains(p.filePath) && !p.filePath.isEmpty()) paths << p.filePath;
    }
  }
  bool ok = false;
  if (!paths.isEmpty()) {
    const GPSWriteOutcome outcome = co_await MapGPSAssignClient::assign(baseUrl_, paths, where, writeEXIFToDisk_, {});
    if (!self) co_return false;
    setStatus(outcome.message);
    ok = outcome.ok;
  }
  if (ok) {
    const int n = int(paths.size());
    justSavedPulse_ = true;
    QTimer::singleShot(1200, this, [this] {
      justSavedPulse_ = false;
      emit writingChanged();
    });
    totalMissing_ = std::max(0, totalMissing_ - n);
    totalMissingAllSources_ = std::max(0, totalMissingAllSources_ - n);
    if (auto it = missingByDateAllSources_.find(cluster.date); it != missingByDateAllSources_.end()) {
      it->second -= n;
      if (it->second <= 0) missingByDateAllSources_.erase(it);
    }
    emit countsChanged();
    emit badgeChanged();
    const QSet<QString> written(paths.begin(), paths.end());
    auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& c) { return c.id == cluster.id; });
    if (stored != clusters_.end() && !whole) {
      std::erase_if(stored->photos, [&](const MissingGPSPhotoItem& p) { return written.contains(p.filePath); });
      stored->filePaths.removeIf([&](const QString& p) { return written.contains(p); });
      stored->photoCount = std::max(0, stored->photoCount - n);
      stored->coverPath = !stored->photos.empty() && !stored->photos.front().filePath.isEmpty()
                              ? stored->photos.front().filePath
                              : stored->filePaths.value(0);
    }
    if (stored != clusters_.end() && (whole || stored->photoCount == 0 || stored->photos.empty())) {
      clusters_.erase(stored);
      selectAfterWrite(cluster);
    } else if (stored != clusters_.end()) {
      const QString first = stored->photos.front().filePath;
      rebuildDays();
      rebuildVisible();
      focusSinglePhoto(first);
    }
    emit didWriteGPS();
  }
  setWriting(false);
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  co_return ok;
}

void MapGPSAssistStore::selectAfterWrite(const MissingGPSCluster& written) {
  // The cluster that came after the written one on its day, else the day's first, else the
  // first day's.
  const auto after = std::find_if(visibleClusters_.begin(), visibleClusters_.end(),
                                  [&](const auto& c) { return c.id == written.id; });
  QString next;
  if (after != visibleClusters_.end() && std::next(after) != visibleClusters_.end()) next = std::next(after)->id;
  rebuildDays();
  const bool dayKept = std::any_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == selectedDate_; });
  if (!dayKept) {
    selectedDate_ = days_.empty() ? QString() : days_.front().date;
    emit selectedDateChanged();
  }
  rebuildVisible();
  if (next.isEmpty() && !visibleClusters_.empty()) next = visibleClusters_.front().id;
  selectedClusterID_.clear();
  if (next.isEmpty()) {
    clearActiveSelection();
  } else {
    selectCluster(next);
  }
}

QCoro::Task<> MapGPSAssistStore::silentPrefetchMissingSummary() {
  QPointer<MapGPSAssistStore> self(this);
  const ServiceHttp::Query query{{QStringLiteral("limit"), QString::number(kBadgeLimit)}};
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/missing-gps"), query);
  const HttpReply reply = co_await ServiceHttp::get(url, 15s);
  if (!self) co_return;
  // An error reply is no count: the badge keeps what it showed.
  if (!reply.isOk()) co_return;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  if (!doc.isObject()) co_return;
  const QJsonObject root = doc.object();
  std::map<QString, int> counts;
  for (const QJsonValue& v : root.value(QStringLiteral("clusters")).toArray()) {
    const QJsonObject c = v.toObject();
    const QJsonValue date = c.value(QStringLiteral("date")), count = c.value(QStringLiteral("photo_count"));
    if (date.isString() && count.isDouble()) counts[date.toString()] += count.toInt();
  }
  missingByDateAllSources_ = std::move(counts);
  totalMissingAllSources_ = root.value(QStringLiteral("total_missing_photos")).toInt();
  emit badgeChanged();
}

std::optional<QString> MapGPSAssistStore::missingBadgeText(const QString& date) const {
  const QLocale locale;
  if (!date.isEmpty()) {
    const auto it = missingByDateAllSources_.find(date);
    if (it != missingByDateAllSources_.end() && it->second > 0) {
      return QStringLiteral("当天 %1 张待补 GPS").arg(locale.toString(it->second));
    }
  }
  if (totalMissingAllSources_ > 0) return QStringLiteral("待补 %1 张 GPS").arg(locale.toString(totalMissingAllSources_));
  return std::nullopt;
}

void MapGPSAssistStore::setSearchQuery(QString query) {
  searchQuery_ = std::move(query);
  emit searchChanged();
}

void MapGPSAssistStore::clearSearchResults() {
  if (searchResults_.empty()) return;
  searchResults_.clear();
  emit searchChanged();
}

std::optional<MapCoordinate> MapGPSAssistStore::searchBias() const {
  if (picked_) return picked_;
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return std::nullopt;
  return initialPosition(*c);
}

QCoro::Task<> MapGPSAssistStore::performPlaceSearch(bool debounced) {
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = ++searchGeneration_;
  const QString query = searchQuery_.trimmed();
  if (query.isEmpty()) {
    searchResults_.clear();
    isSearchingPlaces_ = false;
    emit searchChanged();
    co_return;
  }
  const std::optional<MapCoordinate> bias = searchBias();
  if (debounced) {
    co_await Clock::system().sleep(std::chrono::milliseconds(280));
    if (!self || generation != searchGeneration_) co_return;
  }
  isSearchingPlaces_ = true;
  emit searchChanged();
  std::vector<GPSGlobalPlaceResult> results =
      co_await GPSPlaceSearchEngine::search(GPSPlaceProviders::fromSettings(baseUrl_), query, bias);
  if (!self || generation != searchGeneration_) co_return;
  isSearchingPlaces_ = false;
  searchResults_ = std::move(results);
  emit searchChanged();
}

void MapGPSAssistStore::chooseSearchResult(const GPSGlobalPlaceResult& result) {
  userManuallyPicked_ = true;
  setPicked(result.coordinate());
  pickedPlaceName_ = result.subtitle.isEmpty()
                         ? result.title
                         : result.title + QStringLiteral(" · ") + result.subtitle.split(QStringLiteral(" · ")).front();
  emit pickedPlaceNameChanged();
  ++searchGeneration_;
  isSearchingPlaces_ = false;
  searchResults_.clear();
  searchQuery_ = result.title;
  emit searchChanged();
}

QCoro::Task<> MapGPSAssistStore::reverseGeocode(MapCoordinate coordinate, bool debounced) {
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = geocodeGeneration_;
  if (debounced) {
    co_await Clock::system().sleep(std::chrono::milliseconds(260));
    if (!self || generation != geocodeGeneration_) co_return;
  }
  const MapPlaceClient client(baseUrl_);
  const std::optional<QString> name = co_await client.reverse(coordinate.latitude, coordinate.longitude);
  // A failure keeps the name shown; a newer position makes this answer stale.
  if (!self || generation != geocodeGeneration_ || !name) co_return;
  pickedPlaceName_ = *name;
  emit pickedPlaceNameChanged();
}
