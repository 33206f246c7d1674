// The store's place search, the names of picked positions and the way between the anchors.
#include "GPSRouteInterpolator.h"
#include "MapCurvedArcBuilder.h"
#include "MapGPSAssistStore.h"
#include "MapGeometry.h"
#include "MapPlaceClient.h"
#include "core/Clock.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

// Stores the text as typed and starts no search; performPlaceSearch trims it and reads it when
// called.
void MapGPSAssistStore::setSearchQuery(QString query) {
  searchQuery_ = std::move(query);
  emit searchChanged();
}

void MapGPSAssistStore::clearSearchResults() {
  if (searchResults_.empty()) return;
  searchResults_.clear();
  emit searchChanged();
}

// The selected cluster's base position wins over picked_, which counts only when no cluster is
// selected. With neither, the search runs without a bias.
std::optional<MapCoordinate> MapGPSAssistStore::searchBias() const {
  if (const MissingGPSCluster* c = selectedCluster()) return basePosition(*c);
  return picked_;
}

// Each call takes a new searchGeneration_, so of several overlapping searches only the latest may
// touch the results. Blank text clears the list at once, and the bump also silences a search still
// running.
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
  // Query and bias are fixed before the wait, so both describe the moment of the call.
  const std::optional<MapCoordinate> bias = searchBias();
  if (debounced) {
    co_await Clock::system().sleep(std::chrono::milliseconds(280));
    // self is tested first because the store may be destroyed during the wait, and reading
    // searchGeneration_ would then touch freed memory.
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
  // Only the first part of the subtitle joins the title: title "Park" with subtitle "City ·
  // Country" gives "Park · City".
  setPickedPlaceName(result.subtitle.isEmpty()
                         ? result.title
                         : result.title + QStringLiteral(" · ") + result.subtitle.split(QStringLiteral(" · ")).front());
  // Makes any search still waiting or running stale, so its late answer cannot reopen the list
  // just closed. That search then leaves without resetting the spinner, hence the reset here.
  ++searchGeneration_;
  isSearchingPlaces_ = false;
  searchResults_.clear();
  searchQuery_ = result.title;
  emit searchChanged();
}

// Reads geocodeGeneration_ without raising it: the lookup belongs to the position current at the
// call, and any later bump drops its answer.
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
  setPickedPlaceName(*name);
}

// The distances are rebuilt with the points because scrubAlongInferredRoute needs both lists to
// have equal length. Raising routeGeneration_ makes a loadRoute still waiting for its router give
// up.
void MapGPSAssistStore::setRoute(std::vector<MapCoordinate> route) {
  ++routeGeneration_;
  routeCoords_ = std::move(route);
  routeCumDist_ = GPSRouteInterpolator::cumulativeDistances(routeCoords_);
  emit routeChanged();
}

// Needs a selected cluster with both anchors, otherwise the present route stays. Anchor positions
// and key are copied before the wait, since the cluster pointer may not outlive it.
QCoro::Task<> MapGPSAssistStore::loadRoute() {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || !c->prevAnchor || !c->nextAnchor) co_return;
  QPointer<MapGPSAssistStore> self(this);
  const quint64 generation = routeGeneration_;
  const MapCoordinate from = c->prevAnchor->coordinate, to = c->nextAnchor->coordinate;
  const QString key = c->prevAnchor->id() + QStringLiteral("->") + c->nextAnchor->id();
  std::vector<MapCoordinate> route;
  // Only router answers are cached, under a key that keeps the direction. The bowed arc is not, so
  // a pair without a road asks the router again on the next load.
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
  // The marker starts where the focused photo's time falls between the anchors, or halfway when
  // that cannot be told. setRoute has already signalled with the old progress, so a second signal
  // follows.
  routeProgress_ = computeTimeRatioForFocusedPhoto().value_or(0.5);
  emit routeChanged();
}

// With anchors at 10:00 and 11:00, a photo of 10:15 gives 900 / 3600 = 0.25. One of 10:01 gives
// about 0.017 and is raised to 0.03, so the marker never sits on an anchor. A span of one second
// or less, or reversed anchors, gives 0.5, which also avoids dividing by zero.
std::optional<double> MapGPSAssistStore::computeTimeRatioForFocusedPhoto() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c || !c->prevAnchor || !c->nextAnchor) return std::nullopt;
  const auto before = c->prevAnchor->parsedDate();
  const auto after = c->nextAnchor->parsedDate();
  if (!before || !after) return std::nullopt;
  const MissingGPSPhotoItem* photo = focusedPhoto();
  const auto taken = photo ? photo->parsedDate() : std::nullopt;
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
  // A route of no real length has no segment to walk along, so its first point is used instead.
  if (routeCoords_.size() > 1 && routeCumDist_.size() == routeCoords_.size() && routeCumDist_.back() > 0.00001) {
    const double target = p * routeCumDist_.back();
    position = routeCoords_.back();
    // Finds the first segment whose end reaches the target. With cumulative distances 0, 2, 6 and
    // p = 0.5 the target is 3, so the second segment is taken with f = (3 - 2) / 4 = 0.25. The
    // last point set above stands if rounding leaves the target past every end.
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
  // Debounced, because a drag calls this repeatedly; the place name is looked up once the position
  // rests.
  reverseGeocode(*position, true);
}

