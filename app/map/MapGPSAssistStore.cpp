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

#include <QDate>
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
  for (const MissingGPSCluster& c : visibleClusters_) {
    if (c.id == selectedClusterID_) return &c;
  }
  return visibleClusters_.empty() ? nullptr : &visibleClusters_.front();
}

const MissingGPSPhotoItem* MapGPSAssistStore::focusedPhoto() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || c->photos.empty()) return nullptr;
  for (const MissingGPSPhotoItem& p : c->photos) {
    if (p.id() == focusedPhotoPath_) return &p;
  }
  return &c->photos.front();
}

bool MapGPSAssistStore::isWholeClusterSelected() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return false;
  return c->photos.empty() || size_t(selectedPhotoPaths_.size()) >= c->photos.size();
}

QCoro::Task<> MapGPSAssistStore::load(std::optional<Source> source, QString initialDate, bool forceRefresh) {
  if (source && *source != source_) {
    source_ = *source;
    emit sourceChanged();
  }
  // A handed-over set stays on show until the user leaves it or asks for a fresh list: a load
  // of the local folders that is not forced keeps it (listing the whole library under its
  // banner would tell the user the wrong set).
  if (activeHandoffToken_ && !forceRefresh && source_ == Source::local) co_return;
  if (forceRefresh || source_ == Source::system) {
    if (activeHandoffToken_) {
      activeHandoffToken_.reset();
      handoffAcceptedCount_ = 0;
      handoffExcludedSummary_.clear();
      emit handoffChanged();
    }
    if (forceRefresh) {
      cachedRevision_.reset();
      isValidatingCache_ = false;
      liveCheckFailed_ = false;
      emit cacheStateChanged();
    }
  }
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = ++generation_;
  loadingOwner_ = generation;
  setLoading(true);
  setStatus(QString());
  if (source_ == Source::system) {
    co_await loadSystemLibrary(initialDate, generation);
  } else {
    co_await loadLocalMissing(initialDate, forceRefresh, generation);
  }
  // Superseded by a step that sent no request of its own: the spinner is still this load's.
  if (self && loadingOwner_ == generation && isLoading_) setLoading(false);
}

QCoro::Task<> MapGPSAssistStore::loadLocalMissing(QString initialDate, bool forceRefresh, quint64 generation) {
  QPointer<MapGPSAssistStore> self(this);
  // A newer load, or a switch to the system photo library meanwhile, makes this answer stale.
  const auto superseded = [&] { return !self || generation != generation_ || source_ != Source::local; };
  if (clusters_.empty() && !forceRefresh) {
    const std::optional<ColdCacheEnvelope> cached =
        co_await NativeColdCache::loadLatest(QString::fromLatin1(kCacheModule), QString::fromLatin1(kCacheKey));
    if (superseded()) co_return;
    if (std::optional<MissingGPSReply> reply = cached ? MissingGPSReply::parse(cached->rawJSON) : std::nullopt) {
      setCounts(*reply);
      assignClusters(std::move(reply->clusters));
      cachedRevision_ = cached->dbRevision;
      isValidatingCache_ = true;
      emit cacheStateChanged();
      const std::optional<qint64> live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
      if (superseded()) co_return;
      if (live && *live > 0) {
        liveRevision_ = *live;
        emit cacheStateChanged();
      }
      selectInitialDayAndCluster(initialDate);
    }
  }
  ServiceHttp::Query query{{QStringLiteral("limit"), QString::number(kLoadLimit)}};
  if (forceRefresh) query.append({QStringLiteral("refresh"), QStringLiteral("1")});
  const HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/missing-gps"), query), 20s);
  if (superseded()) co_return;
  // Only a 200 is an answer: an error body must not read as "nothing is missing".
  std::optional<MissingGPSReply> parsed = reply.isOk() ? MissingGPSReply::parse(reply.body) : std::nullopt;
  if (!parsed) {
    const QString why = !reply.isHttp() ? reply.errorText
                        : reply.isOk()  ? QStringLiteral("服务的回复无法读取")
                                        : reply.detail().value_or(QStringLiteral("服务回复 HTTP %1").arg(reply.status));
    isValidatingCache_ = false;
    liveCheckFailed_ = cachedRevision_.has_value();
    emit cacheStateChanged();
    setStatus(cachedRevision_ && !clusters_.empty()
                  ? QStringLiteral("当前展示离线缓存修订 #%1，实时核对失败：%2").arg(*cachedRevision_).arg(why)
                  : QStringLiteral("读取无定位照片失败：") + why);
    setLoading(false);
    co_return;
  }
  const std::optional<qint64> live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
  if (superseded()) co_return;
  const qint64 revision = live.value_or(liveRevision_);
  cachedRevision_.reset();
  isValidatingCache_ = false;
  liveCheckFailed_ = false;
  if (revision > 0) {
    liveRevision_ = revision;
    // Not awaited: the list shows while the copy is written.
    NativeColdCache::save(QString::fromLatin1(kCacheModule), revision, QString::fromLatin1(kCacheKey), reply.body);
  }
  emit cacheStateChanged();
  setCounts(*parsed);
  assignClusters(std::move(parsed->clusters));
  selectInitialDayAndCluster(initialDate);
  setLoading(false);
}

void MapGPSAssistStore::assignClusters(std::vector<MissingGPSCluster> clusters) {
  clusters_ = std::move(clusters);
  rebuildCachedDaysAndClusters();
}

void MapGPSAssistStore::rebuildCachedDaysAndClusters() {
  std::vector<MissingGPSDaySummary> days;
  std::map<QString, size_t> at;
  for (const MissingGPSCluster& c : clusters_) {
    auto [it, fresh] = at.emplace(c.date, days.size());
    if (fresh) days.push_back({c.date, 0, 0, false});
    MissingGPSDaySummary& day = days[it->second];
    day.photoCount += c.photoCount;
    day.clusterCount += 1;
    day.hasAnchor = day.hasAnchor || c.prevAnchor || c.nextAnchor;
  }
  // Days with an anchor first, the newest first within each kind.
  std::stable_sort(days.begin(), days.end(), [](const MissingGPSDaySummary& a, const MissingGPSDaySummary& b) {
    return a.hasAnchor != b.hasAnchor ? a.hasAnchor : a.date > b.date;
  });
  days_ = std::move(days);
  rebuildVisible();
  // What a local load lists can only raise the badge's counts; the quiet recount sets them.
  if (source_ == Source::local) {
    for (const MissingGPSDaySummary& day : days_) {
      int& known = missingByDateAllSources_[day.date];
      known = std::max(known, day.photoCount);
    }
  }
  int sum = 0;
  for (const auto& [date, count] : missingByDateAllSources_) sum += count;
  totalMissingAllSources_ = std::max(totalMissing_, sum);
  emit badgeChanged();
}

void MapGPSAssistStore::setSelectedDate(QString date) {
  selectedDate_ = std::move(date);
  emit selectedDateChanged();
  rebuildVisible();
}

void MapGPSAssistStore::rebuildVisible() {
  visibleClusters_.clear();
  for (const MissingGPSCluster& c : clusters_) {
    if (selectedDate_.isEmpty() || c.date == selectedDate_) visibleClusters_.push_back(c);
  }
  emit clustersChanged();
}

void MapGPSAssistStore::selectInitialDayAndCluster(const QString& preferredDate) {
  const auto listed = [&](const QString& date) {
    return !date.isEmpty() && std::any_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == date; });
  };
  if (listed(preferredDate)) {
    setSelectedDate(preferredDate);
  } else if (!listed(selectedDate_)) {
    setSelectedDate(days_.empty() ? QString() : days_.front().date);
  }
  // The cluster worked on is found by its focused photo: the service numbers a day's clusters
  // in order, so after a write the next cluster may come back under the written one's id.
  auto kept = std::find_if(visibleClusters_.begin(), visibleClusters_.end(), [&](const MissingGPSCluster& c) {
    return !focusedPhotoPath_.isEmpty() &&
           std::any_of(c.photos.begin(), c.photos.end(), [&](const auto& p) { return p.id() == focusedPhotoPath_; });
  });
  if (kept == visibleClusters_.end() && focusedPhotoPath_.isEmpty()) {
    kept = std::find_if(visibleClusters_.begin(), visibleClusters_.end(), [&](const auto& c) { return c.id == selectedClusterID_; });
  }
  if (kept != visibleClusters_.end()) {
    selectCluster(kept->id);
  } else if (!visibleClusters_.empty()) {
    selectCluster(visibleClusters_.front().id);
  } else {
    // No task is cancelled here, unlike clearing the selection by hand.
    dropSelection();
  }
}

void MapGPSAssistStore::dropSelection() {
  selectedClusterID_.clear();
  selectedPhotoPaths_.clear();
  focusedPhotoPath_.clear();
  setPicked(std::nullopt);
  setPickedPlaceName(QString());
  setRoute({});
  setAIAnalysis(std::nullopt);
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
}

void MapGPSAssistStore::setCounts(const MissingGPSReply& reply) {
  totalMissing_ = reply.totalMissing;
  inferable_ = reply.inferable;
  excludedSummary_ = reply.excludedSummary;
  emit countsChanged();
}

QCoro::Task<> MapGPSAssistStore::followIndex() {
  if (isWriting_ || isLoading_ || userManuallyPicked_ || hasUnsavedEdits_) co_return;
  QPointer<MapGPSAssistStore> self(this);
  const QString message = statusMessage_;
  co_await load(std::nullopt, selectedDate_, false);
  if (self && statusMessage_.isEmpty() && !message.isEmpty()) setStatus(message);
}

QCoro::Task<> MapGPSAssistStore::openForPreferredDay(QString date) {
  if (date.isEmpty()) {
    co_await load();
    co_return;
  }
  QPointer<MapGPSAssistStore> self(this);
  co_await load(Source::local, date, false);
  if (!self) co_return;
  const auto listed = [&] { return std::any_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == date; }); };
  if (listed()) {
    selectDay(date);
    co_return;
  }
  // A day only the system photo library has: its photos, never a prompt for access.
  if (!activeHandoffToken_ && MapGPSSystemLibrarySource::isGranted(systemLibrary())) {
    const quint64 generation = ++generation_;
    std::optional<MissingGPSReply> reply =
        co_await MapGPSSystemLibrarySource::scan(baseUrl_, systemLibrary(), kLibraryLoadLimit, false);
    if (!self || generation != generation_) co_return;
    if (reply && std::any_of(reply->clusters.begin(), reply->clusters.end(), [&](const auto& c) { return c.date == date; })) {
      source_ = Source::system;
      emit sourceChanged();
      assignClusters(std::move(reply->clusters));
      setCounts(*reply);
      selectDay(date);
      co_return;
    }
  }
  if (!days_.empty()) {
    const QString nearest = nearestDay(date);
    if (!nearest.isEmpty() && nearest != selectedDate_) selectDay(nearest);
    setStatus(QStringLiteral("当前选中日（%1）照片均已有定位 · 已为您展示最近待补日期").arg(date));
  }
}

QString MapGPSAssistStore::nearestDay(const QString& date) const {
  const QDate wanted = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  if (!wanted.isValid()) return {};
  QString best;
  qint64 bestGap = 0;
  for (const MissingGPSDaySummary& day : days_) {
    const QDate d = QDate::fromString(day.date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) continue;
    const qint64 gap = std::abs(wanted.daysTo(d));
    // Of two days as near, the earlier.
    if (best.isEmpty() || gap < bestGap || (gap == bestGap && day.date < best)) {
      best = day.date;
      bestGap = gap;
    }
  }
  return best;
}

void MapGPSAssistStore::cancelSelectionTasks() {
  ++aiGeneration_;
  ++geocodeGeneration_;
}

void MapGPSAssistStore::setAIAnalysis(std::optional<GPSPhotoAIAnalysis> analysis) {
  aiAnalysis_ = std::move(analysis);
  emit aiAnalysisChanged();
}

void MapGPSAssistStore::setPickedPlaceName(QString name) {
  if (name == pickedPlaceName_) return;
  pickedPlaceName_ = std::move(name);
  emit pickedPlaceNameChanged();
}

void MapGPSAssistStore::selectDay(const QString& date) {
  cancelSelectionTasks();
  setSelectedDate(date);
  setStatus(QString());
  if (!visibleClusters_.empty()) {
    selectCluster(visibleClusters_.front().id);
  } else {
    clearActiveSelection();
  }
}

bool MapGPSAssistStore::syncWithTimelineDay(const QString& day) {
  if (day.isEmpty() || std::none_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == day; })) {
    clearActiveSelection();
    return false;
  }
  if (selectedDate_ == day && !selectedClusterID_.isEmpty()) return true;
  selectDay(day);
  return true;
}

void MapGPSAssistStore::selectCluster(const QString& id) {
  cancelSelectionTasks();
  setAIAnalysis(std::nullopt);
  clearSearchResults();
  selectedClusterID_ = id;
  const MissingGPSCluster* c = selectedCluster();
  selectedPhotoPaths_.clear();
  if (c) {
    for (const MissingGPSPhotoItem& p : c->photos) selectedPhotoPaths_.insert(p.id());
  }
  focusedPhotoPath_ = c && !c->photos.empty() ? c->photos.front().id() : QString();
  userManuallyPicked_ = false;
  setRoute({});
  setPicked(c ? initialPosition(*c) : std::nullopt);
  setPickedPlaceName(QString());
  emit selectedClusterIDChanged();
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
  if (c && picked_) {
    reverseGeocode(*picked_, false);
    emit cameraRequested(*picked_, cameraAltitude(*c));
  }
  if (c) loadRoute();
  triggerAIAnalysisForActivePhoto();
}

void MapGPSAssistStore::clearActiveSelection() {
  cancelSelectionTasks();
  isAnalyzingAI_ = false;
  clearSearchResults();
  dropSelection();
}

void MapGPSAssistStore::focusSinglePhoto(const QString& path) {
  focusedPhotoPath_ = path;
  selectedPhotoPaths_ = {path};
  userManuallyPicked_ = false;
  emit focusedPhotoPathChanged();
  emit selectedPhotosChanged();
  // The photo's time places it on the way between the anchors.
  if (const std::optional<double> ratio = routeCoords_.size() > 1 ? computeTimeRatioForFocusedPhoto() : std::nullopt) {
    routeProgress_ = *ratio;
    emit routeChanged();
    if (const auto at = GPSRouteInterpolator::sampleCoordinate(routeCoords_, *ratio)) {
      setPicked(*at);
      reverseGeocode(*at, false);
    }
  }
  triggerAIAnalysisForActivePhoto();
}

void MapGPSAssistStore::togglePhotoSelection(const QString& path) {
  hasUnsavedEdits_ = true;
  if (selectedPhotoPaths_.contains(path)) {
    // The selection never empties this way: the last checked photo stays.
    if (selectedPhotoPaths_.size() >= 2) {
      selectedPhotoPaths_.remove(path);
      if (focusedPhotoPath_ == path) {
        focusedPhotoPath_.clear();
        if (const MissingGPSCluster* c = selectedCluster()) {
          for (const MissingGPSPhotoItem& p : c->photos) {
            if (selectedPhotoPaths_.contains(p.id())) {
              focusedPhotoPath_ = p.id();
              break;
            }
          }
        }
      }
    }
  } else {
    selectedPhotoPaths_.insert(path);
    focusedPhotoPath_ = path;
  }
  emit selectedPhotosChanged();
  emit focusedPhotoPathChanged();
  triggerAIAnalysisForActivePhoto();
}

void MapGPSAssistStore::selectAllPhotosInCluster() {
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return;
  for (const MissingGPSPhotoItem& p : c->photos) selectedPhotoPaths_.insert(p.id());
  if (focusedPhotoPath_.isEmpty() && !c->photos.empty()) {
    focusedPhotoPath_ = c->photos.front().id();
    emit focusedPhotoPathChanged();
  }
  emit selectedPhotosChanged();
}

void MapGPSAssistStore::pickCoordinateOnMap(MapCoordinate coordinate) {
  if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude) ||
      std::abs(coordinate.latitude) > 90 || std::abs(coordinate.longitude) > 180)
    return;
  userManuallyPicked_ = true;
  setPicked(coordinate);
  clearSearchResults();
  reverseGeocode(coordinate, true);
}

void MapGPSAssistStore::setPicked(std::optional<MapCoordinate> coordinate) {
  // A name being looked up for the old position is no longer wanted.
  ++geocodeGeneration_;
  picked_ = coordinate;
  if (!coordinate) setPickedPlaceName(QString());
  emit pickedCoordinateChanged();
}

void MapGPSAssistStore::setTrackpadPanPickMode(bool on) {
  trackpadPanPickMode_ = on;
  emit trackpadPanPickModeChanged();
}

std::optional<MapCoordinate> MapGPSAssistStore::initialPosition(const MissingGPSCluster& cluster) {
  if (cluster.suggested) return cluster.suggested;
  if (cluster.prevAnchor && cluster.nextAnchor) {
    const MapCoordinate a = cluster.prevAnchor->coordinate, b = cluster.nextAnchor->coordinate;
    // Anchors a flight apart: a point between them says nothing; the one nearer in time stands.
    if (MapGeometry::distanceKm(a, b) > kInterpolationMaxKm) {
      const std::optional<QDateTime> before = cluster.prevAnchor->parsedDate(), after = cluster.nextAnchor->parsedDate();
      std::optional<QDateTime> first, last;
      for (const MissingGPSPhotoItem& p : cluster.photos) {
        if (const auto t = p.parsedDate()) {
          if (!first || *t < *first) first = t;
          if (!last || *t > *last) last = t;
        }
      }
      if (before && after && first) {
        const QDateTime mid = first->addSecs(first->secsTo(*last) / 2);
        return before->secsTo(mid) <= mid.secsTo(*after) ? a : b;
      }
      return a;
    }
    // The short way round: anchors either side of the 180° meridian.
    double dLon = b.longitude - a.longitude;
    if (dLon > 180) dLon -= 360;
    if (dLon < -180) dLon += 360;
    double lon = a.longitude + dLon * 0.5;
    if (lon > 180) lon -= 360;
    if (lon < -180) lon += 360;
    return MapCoordinate{(a.latitude + b.latitude) * 0.5, lon};
  }
  if (cluster.prevAnchor) return cluster.prevAnchor->coordinate;
  if (cluster.nextAnchor) return cluster.nextAnchor->coordinate;
  return std::nullopt;
}

std::optional<MapCoordinate> MapGPSAssistStore::basePosition(const MissingGPSCluster& cluster) const {
  if (picked_) return picked_;
  if (cluster.suggested) return cluster.suggested;
  if (cluster.prevAnchor) return cluster.prevAnchor->coordinate;
  if (cluster.nextAnchor) return cluster.nextAnchor->coordinate;
  return std::nullopt;
}

double MapGPSAssistStore::cameraAltitude(const MissingGPSCluster& cluster) {
  if (!cluster.prevAnchor || !cluster.nextAnchor) return 750;
  const double km = MapGeometry::distanceKm(cluster.prevAnchor->coordinate, cluster.nextAnchor->coordinate);
  return std::clamp(km * 1750 + 380, 650.0, 2800.0);
}

void MapGPSAssistStore::setLoading(bool on) {
  isLoading_ = on;
  emit isLoadingChanged();
}

void MapGPSAssistStore::setStatus(QString text) {
  statusMessage_ = std::move(text);
  emit statusMessageChanged();
}

SystemPhotoLibrary& MapGPSAssistStore::systemLibrary() const {
  return systemLibrary_ ? *systemLibrary_ : SystemPhotoLibrary::shared();
}

void MapGPSAssistStore::setSource(Source source) {
  if (source == source_) return;
  source_ = source;
  emit sourceChanged();
}

QCoro::Task<> MapGPSAssistStore::loadSystemLibrary(QString initialDate, quint64 generation) {
  QPointer<MapGPSAssistStore> self(this);
  std::optional<MissingGPSReply> reply =
      co_await MapGPSSystemLibrarySource::scan(baseUrl_, systemLibrary(), kLibraryLoadLimit, true);
  // A newer load, or a switch back to local folders, makes this answer stale.
  if (!self || generation != generation_ || source_ != Source::system) co_return;
  if (!reply) {
    const bool granted = MapGPSSystemLibrarySource::isGranted(systemLibrary());
    setStatus(granted ? QStringLiteral("读取系统相册失败") : QStringLiteral("未授予系统相册读写权限"));
    reply = MissingGPSReply{};
  }
  // The clusters before the counts: the badge's total is judged against the previous one.
  assignClusters(std::move(reply->clusters));
  setCounts(*reply);
  selectInitialDayAndCluster(initialDate);
  setLoading(false);
}
