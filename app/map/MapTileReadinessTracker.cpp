/*
 * Turns map load and render events into the outcomes of awaited waits. waitForRegionReady
 * registers a waiter with a promise and a timeout, shows the waiting banner and suspends; events,
 * timers and cancelling all end it through resolveWaiter. The resumed coroutine then picks the
 * closing banner. Fully drawn views go into recent_, which lets a later wait for a covered place
 * return at once. All waits share waiters_, recent_ and one banner.
 */
#include "MapTileReadinessTracker.h"

#include "MapGeometry.h"

#include <QElapsedTimer>
#include <QFuture>
#include "mapcanvas/Geo.h"

#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {

bool validCenter(MapCoordinate c) { return mapcanvas::Coordinate{c.latitude, c.longitude}.isValid(); }

// Counts from its first use, so only differences between two readings mean anything.
double mediaSeconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

MapTileReadinessTracker::MapTileReadinessTracker(QObject* parent) : QObject(parent), now_(mediaSeconds) {
  bannerClear_.setSingleShot(true);
  bannerClear_.setInterval(2200);
  connect(&bannerClear_, &QTimer::timeout, this, [this] {
    // With another wait still open the banner stays, and the end of that wait replaces or clears
    // it.
    if (!isWaitingForTiles()) setBanner(std::nullopt);
  });
}

MapTileReadinessTracker::~MapTileReadinessTracker() { cancelAllWaiters(); }

bool MapTileReadinessTracker::covers(MapCoordinate viewCenter, double viewAltitude, MapCoordinate target,
                                     double targetAltitude) {
  const double high = std::max(viewAltitude, targetAltitude);
  const double low = std::max(std::min(viewAltitude, targetAltitude), 120.0);
  // Altitudes of 1000 and 2000 m give a reach of 2.4 km and a ratio of 2, which passes; 1000 and
  // 5000 m give 5, which fails at any distance.
  const double reachKm = std::clamp(0.0012 * high, 0.35, 180.0);
  return MapGeometry::distanceKm(viewCenter, target) <= reachKm && high / low <= 3.6;
}

void MapTileReadinessTracker::setBanner(std::optional<QString> banner) {
  if (banner == statusBanner_) return;
  statusBanner_ = std::move(banner);
  emit changed();
}

void MapTileReadinessTracker::showTransientBanner(const QString& text) {
  setBanner(text);
  bannerClear_.start();
}

void MapTileReadinessTracker::mapWillStartLoading() { isMapLoading_ = true; }

void MapTileReadinessTracker::mapDidFinishLoading(MapCoordinate center, double altitude) {
  isMapLoading_ = false;
  for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
    Waiter& waiter = *it.value();
    // A waiter whose fallback is already running keeps that first deadline, so repeated load
    // events do not put it off.
    if (waiter.fallback || !covers(center, altitude, waiter.target, waiter.altitude)) continue;
    const QUuid id = it.key();
    waiter.fallback = std::make_unique<QTimer>();
    waiter.fallback->setSingleShot(true);
    connect(waiter.fallback.get(), &QTimer::timeout, this,
            [this, id] { resolveWaiter(id, {MapTileReadinessOutcome::Kind::loadedFallback, {}}); });
    waiter.fallback->start(220);
  }
}

void MapTileReadinessTracker::mapDidFailLoading(const QString& error) {
  isMapLoading_ = false;
  // Works on a copy of the keys, since resolveWaiter removes entries from waiters_ and would upset
  // a loop over it.
  const QList<QUuid> ids = waiters_.keys();
  for (const QUuid& id : ids) resolveWaiter(id, {MapTileReadinessOutcome::Kind::failed, error});
  showTransientBanner(kFailedBanner);
}

void MapTileReadinessTracker::mapDidFinishRendering(bool fullyRendered, MapCoordinate center, double altitude) {
  if (!fullyRendered || !validCenter(center)) return;
  recent_.push_back({center, std::max(altitude, 120.0), now_()});
  while (recent_.size() > 16) recent_.pop_front();
  QList<QUuid> done;
  for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
    if (covers(center, altitude, it.value()->target, it.value()->altitude)) done.append(it.key());
  }
  for (const QUuid& id : done) resolveWaiter(id, {MapTileReadinessOutcome::Kind::rendered, {}});
}

bool MapTileReadinessTracker::isRecentlyReady(MapCoordinate center, double altitude, double maxAge) {
  // An invalid centre counts as ready, so a wait for it ends at once unless the map is loading.
  if (!validCenter(center)) return true;
  const double now = now_();
  // Records are dropped by this call's maxAge, so a short one also forgets views that a later call
  // with a longer one would have accepted.
  std::erase_if(recent_, [&](const Rendered& r) { return now - r.timestamp > maxAge; });
  return std::any_of(recent_.begin(), recent_.end(),
                     [&](const Rendered& r) { return covers(r.center, r.altitude, center, altitude); });
}

void MapTileReadinessTracker::resolveWaiter(const QUuid& id, MapTileReadinessOutcome outcome) {
  // Taking the waiter out first makes the outcome final: a later event or timer with the same id
  // finds nothing. It also lets listeners of changed see the updated isWaitingForTiles.
  const std::shared_ptr<Waiter> waiter = waiters_.take(id);
  if (!waiter) return;
  waiter->timeout.reset();
  waiter->fallback.reset();
  emit changed();
  waiter->resume(std::move(outcome));
}

QCoro::Task<MapTileReadinessOutcome> MapTileReadinessTracker::waitForRegionReady(MapCoordinate center, double altitude,
                                                                                 double timeout) {
  // While a load is running, a recent view is not enough and the wait goes ahead.
  if (isRecentlyReady(center, altitude, 75) && !isMapLoading_) co_return {MapTileReadinessOutcome::Kind::alreadyReady, {}};
  const QUuid id = QUuid::createUuid();
  // Keeps the timer of an earlier transient banner from firing into this wait.
  bannerClear_.stop();
  auto promise = std::make_shared<QPromise<MapTileReadinessOutcome>>();
  QFuture<MapTileReadinessOutcome> future = promise->future();
  promise->start();
  auto waiter = std::make_shared<Waiter>();
  waiter->target = center;
  waiter->altitude = std::max(altitude, 120.0);
  waiter->resume = [promise](MapTileReadinessOutcome outcome) {
    promise->addResult(std::move(outcome));
    promise->finish();
  };
  waiter->timeout = std::make_unique<QTimer>();
  waiter->timeout->setSingleShot(true);
  connect(waiter->timeout.get(), &QTimer::timeout, this,
          [this, id] { resolveWaiter(id, {MapTileReadinessOutcome::Kind::timedOut, {}}); });
  // Seconds become milliseconds after clamping: 5 gives 2400 and 0.1 gives 250.
  waiter->timeout->start(int(std::clamp(timeout, 0.25, 2.4) * 1000));
  waiters_.insert(id, waiter);
  setBanner(kWaitingBanner);
  emit changed();

  QPointer<MapTileReadinessTracker> self(this);
  const MapTileReadinessOutcome outcome = co_await future;
  // The tracker may be gone when the wait resumes; the outcome is a local, so it can be returned
  // without touching members.
  if (!self) co_return outcome;
  if (outcome.kind == MapTileReadinessOutcome::Kind::timedOut) {
    showTransientBanner(kSlowBanner);
  } else if (outcome.kind == MapTileReadinessOutcome::Kind::failed) {
    showTransientBanner(kFailedWaitBanner);
  } else if (!isWaitingForTiles()) {
    setBanner(std::nullopt);
  }
  co_return outcome;
}

void MapTileReadinessTracker::cancelAllWaiters() {
  const QList<QUuid> ids = waiters_.keys();
  for (const QUuid& id : ids) resolveWaiter(id, {MapTileReadinessOutcome::Kind::cancelled, {}});
}

// recent_ is kept, so places drawn before a reset can still count as ready.
void MapTileReadinessTracker::reset() {
  cancelAllWaiters();
  isMapLoading_ = false;
  bannerClear_.stop();
  setBanner(std::nullopt);
}
