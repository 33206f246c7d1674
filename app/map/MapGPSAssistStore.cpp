#include "MapGPSAssistStore.h"

#include "MapGPSAssignClient.h"
#include "GPSRouteInterpolator.h"
#include "MapCurvedArcBuilder.h"
#include "MapDateParser.h"
#include "MapGPSSystemLibrarySource.h"
#include "MapGeometry.h"
#include "photolibrary/SystemPhotoLibrary.h"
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
  // A handed-over set stays on show until the user leaves it or asks for a fresh list.
  if (activeHandoffToken_ && !refresh) co_return;
  if (activeHandoffToken_) {
    activeHandoffToken_.reset();
    handoffAcceptedCount_ = 0;
    handoffExcludedSummary_.clear();
    emit handoffChanged();
  }
  if (source_ == Source::system) {
    co_await loadSystemLibrary();
    co_return;
  }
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
  setRoute({});
  if (c) loadRoute();
  triggerAIAnalysisForActivePhoto();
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
  setRoute({});
  ++aiGeneration_;
  isAnalyzingAI_ = false;
  aiAnalysis_.reset();
  emit aiAnalysisChanged();
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
}

void MapGPSAssistStore::focusSinglePhoto(const QString& path) {
  focusedPhotoPath_ = path;
  selectedPhotoPaths_ = {path};
  emit focusedPhotoPathChanged();
  emit selectedPhotosChanged();
  triggerAIAnalysisForActivePhoto();
  // The photo's time places it on the way between the anchors.
  const std::optional<double> ratio = routeCoords_.size() > 1 ? computeTimeRatioForFocusedPhoto() : std::nullopt;
  if (!ratio) return;
  routeProgress_ = *ratio;
  emit routeChanged();
  if (const auto at = GPSRouteInterpolator::sampleCoordinate(routeCoords_, *ratio)) {
    setPicked(*at);
    reverseGeocode(*at, false);
  }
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
  triggerAIAnalysisForActivePhoto();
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

void MapGPSAssistStore::setRoute(std::vector<MapCoordinate> route) {
  ++routeGeneration_;
  routeCoords_ = std::move(route);
  routeCumDist_ = GPSRouteInterpolator::cumulativeDistances(routeCoords_);
  emit routeChanged();
}

QCoro::Task<> MapGPSAssistStore::loadRoute() {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || !c->prevAnchor || !c->nextAnchor) co_return;
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = routeGeneration_;
  const MapCoordinate from = c->prevAnchor->coordinate, to = c->nextAnchor->coordinate;
  const QString key = c->prevAnchor->filePath + QStringLiteral("->") + c->nextAnchor->filePath;
  std::vector<MapCoordinate> route;
  if (const auto cached = routeCache_.find(key); cached != routeCache_.end()) {
    route = cached->second;
  } else {
    std::optional<std::vector<MapCoordinate>> road =
        co_await GPSRouteInterpolator::computeRoadRoute(GPSRouteInterpolator::configuredRouter(), from, to);
    if (!self || generation != routeGeneration_) co_return;
    if (road && road->size() >= 2) {
      routeCache_[key] = *road;
      route = std::move(*road);
      // The clues of the focused photo gain the road.
      triggerAIAnalysisForActivePhoto();
    }
  }
  // No router, or no route: the bowed arc between the anchors.
  if (route.size() < 2) route = MapCurvedArcBuilder::curvedCoordinates({from, to});
  setRoute(std::move(route));
  routeProgress_ = computeTimeRatioForFocusedPhoto().value_or(0.5);
  emit routeChanged();
}

std::optional<double> MapGPSAssistStore::computeTimeRatioForFocusedPhoto() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || !c->prevAnchor || !c->nextAnchor) return std::nullopt;
  const auto before = MapDateParser::date(c->prevAnchor->captureTime);
  const auto after = MapDateParser::date(c->nextAnchor->captureTime);
  if (!before || !after) return std::nullopt;
  const auto photo = std::find_if(c->photos.begin(), c->photos.end(),
                                  [&](const MissingGPSPhotoItem& p) { return p.filePath == focusedPhotoPath_; });
  if (photo == c->photos.end()) return std::nullopt;
  const auto taken = MapDateParser::date(photo->captureTime);
  if (!taken) return std::nullopt;
  const double span = double(before->secsTo(*after));
  if (span <= 1) return 0.5;
  return std::clamp(double(before->secsTo(*taken)) / span, 0.03, 0.97);
}

void MapGPSAssistStore::scrubAlongInferredRoute(double progress) {
  const double p = std::max(0.0, std::min(progress, 1.0));
  routeProgress_ = p;
  emit routeChanged();
  std::optional<MapCoordinate> position;
  if (routeCoords_.size() > 1 && routeCumDist_.size() == routeCoords_.size() && routeCumDist_.back() > 0.00001) {
    const double target = p * routeCumDist_.back();
    position = routeCoords_.back();
    for (size_t i = 1; i < routeCoords_.size(); ++i) {
      if (target <= routeCumDist_[i]) {
        const double length = routeCumDist_[i] - routeCumDist_[i - 1];
        const double f = length > 0 ? (target - routeCumDist_[i - 1]) / length : 0;
        position = MapGeometry::between(routeCoords_[i - 1], routeCoords_[i], f);
        break;
      }
    }
  } else if (!routeCoords_.empty()) {
    position = routeCoords_.front();
  }
  if (!position) return;
  userManuallyPicked_ = true;
  setPicked(position);
  reverseGeocode(*position, true);
}

SystemPhotoLibrary& MapGPSAssistStore::systemLibrary() const {
  return systemLibrary_ ? *systemLibrary_ : SystemPhotoLibrary::shared();
}

void MapGPSAssistStore::setSource(Source source) {
  if (source == source_) return;
  source_ = source;
  emit sourceChanged();
  clearActiveSelection();
  clusters_.clear();
  load(true);
}

QCoro::Task<> MapGPSAssistStore::loadSystemLibrary() {
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = ++generation_;
  setLoading(true);
  setStatus(QString());
  std::optional<MissingGPSReply> reply =
      co_await MapGPSSystemLibrarySource::scan(baseUrl_, systemLibrary(), kLoadLimit, true);
  // A newer load, or a switch back to local folders, makes this answer stale.
  if (!self || generation != generation_ || source_ != Source::system) co_return;
  setLoading(false);
  if (!reply) {
    const bool granted = MapGPSSystemLibrarySource::isGranted(systemLibrary());
    setStatus(granted ? QStringLiteral("读取系统相册失败") : QStringLiteral("未授予系统相册读写权限"));
    apply(MissingGPSReply{});
    co_return;
  }
  apply(std::move(*reply));
}
