/*
 * Plays a route as a series of steps, one per day, stop or photo, moving the camera and the
 * traveler leg along and keeping the host's selection in step. togglePlayback builds the list,
 * opens a coordinator session and starts the coroutine run, which for each step publishes it,
 * waits for the leg, the tiles and a dwell, and at the end calls finish. Stopping or stepping by
 * hand sets a shared cancel flag and cancels the coordinator's waits, and run checks flag and
 * session after its waits before going on. Views learn of new state through changed and
 * travelerLegChanged.
 */
#include "MapRoutePlayback.h"

#include "MapDay.h"
#include "MapGeometry.h"
#include "MapNeighborTilePrewarmer.h"
#include "MapPhotoSnapshot.h"
#include "MapTileReadinessTracker.h"
#include "MapTravelerLegCoordinator.h"
#include "MapTravelerPacingPlanner.h"

#include <algorithm>

namespace {
constexpr QSizeF kDefaultViewport{960, 640};
constexpr QSizeF kPrewarmViewport{560, 360};
}  // namespace

MapRoutePlayback::MapRoutePlayback(Host host, MapTravelerLegCoordinator& coordinator, MapTileReadinessTracker* tracker,
                                   MapNeighborTilePrewarmer* prewarmer, QObject* parent)
    : QObject(parent), host_(std::move(host)), coordinator_(coordinator), tracker_(tracker), prewarmer_(prewarmer) {}

MapRoutePlayback::~MapRoutePlayback() {
  // The coroutine holds its own reference to the flag, so it can still read it once this object is
  // gone.
  if (taskCancelled_) *taskCancelled_ = true;
}

const MapDay* MapRoutePlayback::selectedDay() const {
  return MapVisibleData::selectedDay(host_.snapshot(), host_.selection());
}

// With no day given, makes one step per day; otherwise one per stop, or one per photo when the day
// has no stops. The steps are copies, so later changes to the selection or snapshot don't reach a
// running list.
std::vector<MapPlaybackStep> MapRoutePlayback::steps(const std::vector<MapDay>& days, const MapDay* day) {
  std::vector<MapPlaybackStep> steps;
  if (!day) {
    for (const MapDay& d : days) {
      // Keeps the altitude within 2200 to 420000: a day at 1000 gives 1150 and is raised to 2200,
      // one at 10000 gives 11500.
      steps.push_back({d.id, d.bestPhoto, d.center, std::clamp(d.altitude * 1.15, 2200.0, 420'000.0)});
    }
    return steps;
  }
  // Closer in than the all-days view: 5000 gives 3100, while 20000 gives 12400 and is cut to 5600.
  const double alt = std::clamp(day->altitude * 0.62, 1150.0, 5600.0);
  if (!day->stops.empty()) {
    for (const MapDayStop& stop : day->stops) steps.push_back({day->id, stop.bestPhoto, stop.center, alt});
  } else {
    for (const MapPhotoPoint& photo : day->photos) steps.push_back({day->id, photo, photo.coordinate(), alt});
  }
  return steps;
}

void MapRoutePlayback::setLeg(WalkingTravelerLeg leg) {
  // An equal leg is dropped, so listeners hear only of real changes.
  if (leg == leg_) return;
  leg_ = std::move(leg);
  emit travelerLegChanged(leg_);
}

void MapRoutePlayback::prewarm(MapCoordinate center, double altitude, QSizeF viewport) {
  if (prewarmer_) prewarmer_->prewarm(center, altitude, viewport);
}

void MapRoutePlayback::togglePlayback() {
  if (isPlaying_) {
    stopPlayback(true);
    return;
  }
  const MapPhotoSnapshot& snapshot = host_.snapshot();
  if (snapshot.days.empty() || !host_.isMapActive()) return;
  stopPlayback(false);
  // Read before the selection is moved to the first step's day below. Whether it is null decides
  // if finish returns to the world view or to this day, which the selection can no longer tell by
  // then.
  const MapDay* day = selectedDay();
  std::vector<MapPlaybackStep> list = steps(snapshot.days, day);
  if (list.empty()) return;
  const quint64 session = coordinator_.beginSession();
  endNote_.reset();
  isPlaying_ = true;
  stepIndex_ = 0;
  totalSteps_ = std::max(int(list.size()), 1);
  MapVisibleData::Selection& selection = host_.selection();
  selection.dayID = list.front().dayID;
  selection.tripID.reset();
  selection.photoID = list.front().photo ? std::optional(list.front().photo->filePath) : std::nullopt;
  const QHash<QString, QString> places = host_.dayPlaceNames();
  placeName_ = places.contains(list.front().dayID) ? std::optional(places.value(list.front().dayID)) : std::nullopt;
  host_.setCameraLabel(kWalkLabel);
  const QSizeF stage = host_.stageSize();
  // A stage 100 or less wide counts as having no usable size yet.
  const QSizeF viewport = stage.width() > 100 ? stage : kDefaultViewport;
  taskCancelled_ = std::make_shared<bool>(false);
  host_.selectionChanged();
  emit changed();
  run(std::move(list), session, viewport, host_.reduceMotion(), day == nullptr, taskCancelled_);
}

void MapRoutePlayback::stopPlayback(bool resetLabel) {
  // Taken before the resets below. isPlaying_ alone isn't enough: a timed-out run leaves
  // statusNote_ behind, and stepping by hand can leave an active leg or a place name, all of which
  // need a redraw when cleared.
  const bool idle = !taskCancelled_ && !isPlaying_ && !paused_ && !statusNote_ && !leg_.active && !placeName_;
  // A tile banner still up as the playback ends outlasts the card it was shown on.
  if (isPlaying_ && tracker_ && tracker_->statusBanner() && *tracker_->statusBanner() != MapTileReadinessTracker::kWaitingBanner) {
    endNote_ = tracker_->statusBanner();
  }
  // Set before the waits are cancelled, so a coroutine resumed by that finds itself no longer
  // live. Resetting our pointer afterwards leaves the run's copy at true.
  if (taskCancelled_) *taskCancelled_ = true;
  taskCancelled_.reset();
  coordinator_.cancelAll();
  if (tracker_) tracker_->cancelAllWaiters();
  if (prewarmer_) prewarmer_->cancel();
  isPlaying_ = false;
  paused_ = false;
  statusNote_.reset();
  placeName_.reset();  // the page names the selected day's own place again
  setLeg(WalkingTravelerLeg::hidden());
  if (resetLabel) host_.setCameraLabel(selectedDay() ? kDayLabel : kWorldLabel);
  if (!idle || resetLabel) emit changed();  // selecting a day stops playback each time; idle, nothing to redraw
}

void MapRoutePlayback::clearEndNote() {
  if (!endNote_) return;
  endNote_.reset();
  emit changed();
}

void MapRoutePlayback::pauseForBackground() {
  if (!isPlaying_ || paused_) return;
  paused_ = true;
  coordinator_.pause();
  if (leg_.active) setLeg(leg_.withPaused(true));
  emit changed();
}

void MapRoutePlayback::resumeFromBackground() {
  // While the map is inactive the playback stays paused, and a later call has to resume it.
  if (!isPlaying_ || !paused_ || !host_.isMapActive()) return;
  paused_ = false;
  coordinator_.resume();
  if (leg_.active) setLeg(leg_.withPaused(false));
  emit changed();
}

void MapRoutePlayback::publishStep(int index, int total, const MapPlaybackStep& step) {
  stepIndex_ = index;
  totalSteps_ = total;
  MapVisibleData::Selection& selection = host_.selection();
  selection.dayID = step.dayID;
  selection.tripID.reset();
  if (step.photo) selection.photoID = step.photo->filePath;  // a step without one keeps the last photo
  const QHash<QString, QString> places = host_.dayPlaceNames();
  placeName_ = places.contains(step.dayID) ? std::optional(places.value(step.dayID)) : std::nullopt;
  host_.setCameraLabel(kWalkLabel);
  host_.selectionChanged();
  emit changed();
}

// The list and the flag are passed by value so they live in the coroutine's frame across
// suspensions. Members may be touched after a co_await only once live() has held again.
QCoro::Task<> MapRoutePlayback::run(std::vector<MapPlaybackStep> list, quint64 session, QSizeF viewport,
                                    bool reduceMotion, bool allDays, std::shared_ptr<bool> cancelled) {
  QPointer<MapRoutePlayback> self(this);
  MapTravelerLegCoordinator* coordinator = &coordinator_;
  // The order matters: self and the flag are tested first, so the coordinator isn't reached once
  // this object is destroyed or the run cancelled.
  auto live = [&] { return self && !*cancelled && coordinator->isCurrentSession(session); };
  const int total = int(list.size());
  MapCoordinate previousCoord;
  double previousAlt = 0;
  for (int i = 0; i < total; ++i) {
    if (!live()) co_return;
    // Breaks rather than returns, so an inactive map still ends through finish. The co_returns on
    // a lost run skip it, since whoever cancelled has already set the state.
    if (!host_.isMapActive()) break;
    const MapPlaybackStep& step = list[size_t(i)];
    publishStep(i, total, step);
    if (i + 1 < total) prewarm(list[size_t(i) + 1].coord, list[size_t(i) + 1].alt, viewport);
    double dwell = 0;
    bool zeroDistance = false;
    double tileWait = 0;
    QUuid token;
    double safety = 2;
    if (i == 0) {
      host_.moveCamera(MapCameraMove(step.coord, step.alt, 0, 0, reduceMotion ? 0.35 : 1.0, kWalkLabel));
      if (tracker_) co_await tracker_->waitForRegionReady(step.coord, step.alt, 1.5);
      if (!live()) co_return;
      WalkingTravelerLeg leg = WalkingTravelerLeg::standing(step.coord, true, reduceMotion, paused_);
      token = leg.token;
      setLeg(std::move(leg));
      dwell = reduceMotion ? 1.0 : 1.5;
    } else {
      const MapTravelerLegPlan plan =
          MapTravelerPacingPlanner::plan(previousCoord, step.coord, previousAlt, step.alt, reduceMotion);
      statusNote_ = plan.kind == MapTravelerTransitionKind::longHopTransition ? std::optional(kLongHopNote)
                                                                               : std::nullopt;
      WalkingTravelerLeg leg;
      leg.active = true;
      leg.fromLat = previousCoord.latitude;
      leg.fromLon = previousCoord.longitude;
      leg.toLat = step.coord.latitude;
      leg.toLon = step.coord.longitude;
      leg.duration = plan.walkDuration;
      leg.targetAltitude = step.alt;
      leg.plan = plan;
      leg.reduceMotion = reduceMotion;
      // A pause that falls between two legs carries over to the new one.
      leg.paused = paused_;
      // Copied before the leg is moved away; the wait below matches the completion by this token.
      token = leg.token;
      setLeg(std::move(leg));
      emit changed();
      // Time allowed for the leg to report its end: a 2 s walk gives 9 and is raised to 10, a 5 s
      // walk gives 18.
      safety = std::max(3 * plan.walkDuration + 3, 10.0);
      dwell = plan.dwellDuration;
      zeroDistance = plan.kind == MapTravelerTransitionKind::zeroDistance;
      tileWait = std::min(plan.tileWaitTimeout, 1.3);
    }
    const MapTravelerLegCompletionOutcome outcome = co_await coordinator->waitForLegCompletion(token, session, safety);
    if (!live()) co_return;
    if (outcome == MapTravelerLegCompletionOutcome::cancelled) co_return;
    if (outcome == MapTravelerLegCompletionOutcome::timedOut) {
      // Has to come before the notes are set, because it clears statusNote_ and may put a tile
      // banner in endNote_.
      stopPlayback(false);
      statusNote_ = kTimedOutNote;
      endNote_ = kTimedOutNote;
      emit changed();
      co_return;
    }
    if (i > 0) {
      if (!zeroDistance && tracker_) {
        co_await tracker_->waitForRegionReady(step.coord, step.alt, tileWait);
        if (!live()) co_return;
      }
      statusNote_.reset();
      emit changed();
    }
    previousCoord = step.coord;
    previousAlt = step.alt;
    if (!co_await coordinator->waitDwell(dwell, session)) co_return;
    if (!live()) co_return;
  }
  if (!live()) co_return;
  finish(allDays, reduceMotion);
}

void MapRoutePlayback::finish(bool allDays, bool reduceMotion) {
  // Sets the run's own cancel flag too, so nothing in run that depends on live() can follow
  // finish.
  stopPlayback(false);
  const MapPhotoSnapshot& snapshot = host_.snapshot();
  if (allDays) {
    // Each step left its day selected, so the selection is emptied to return to all days. The
    // label is set even when there are no points to move the camera to.
    MapVisibleData::Selection& selection = host_.selection();
    selection.dayID.reset();
    selection.tripID.reset();
    selection.photoID.reset();
    host_.setCameraLabel(kWorldLabel);
    if (!snapshot.points.empty()) {
      host_.moveCamera(MapCameraMove(MapGeometry::center(snapshot.points), MapGeometry::altitude(snapshot.points, 3.6), 0,
                                     0, reduceMotion ? 0.4 : 1.8, kWorldLabel));
    }
  } else if (const MapDay* day = selectedDay()) {
    host_.moveCamera(
        MapCameraMove(day->center, std::max(day->altitude, 1100.0), 0, 0, reduceMotion ? 0.4 : 1.5, kDayLabel));
    host_.setCameraLabel(kDayLabel);
  }
  host_.selectionChanged();
  emit changed();
}

// Ends the automatic run but leaves isPlaying_ as it was, then moves by delta among the selected
// day's stops, or among the days when no day with stops is selected.
void MapRoutePlayback::stepPlayback(int delta) {
  if (taskCancelled_) *taskCancelled_ = true;
  taskCancelled_.reset();
  coordinator_.cancelAll();
  if (tracker_) tracker_->cancelAllWaiters();
  statusNote_.reset();
  const bool reduceMotion = host_.reduceMotion();
  MapVisibleData::Selection& selection = host_.selection();
  if (const MapDay* day = selectedDay(); day && !day->stops.empty()) {
    const int count = int(day->stops.size());
    // Clamped, not wrapped: with 5 stops, index 4 and delta 1 stay at 4, and the camera is sent
    // there again.
    const int index = std::clamp(stepIndex_ + delta, 0, count - 1);
    stepIndex_ = index;
    totalSteps_ = count;
    const MapDayStop& stop = day->stops[size_t(index)];
    if (stop.bestPhoto) selection.photoID = stop.bestPhoto->filePath;
    host_.moveCamera(MapCameraMove(stop.center, kStepAltitude, 0, 0, reduceMotion ? 0.3 : 1.0, kWalkLabel));
    setLeg(WalkingTravelerLeg::standing(stop.center, isPlaying_, reduceMotion, false));
    if (index + 1 < count) prewarm(day->stops[size_t(index) + 1].center, kStepAltitude, kPrewarmViewport);
  } else {
    const std::vector<MapDay>& days = host_.snapshot().days;
    if (days.empty()) {
      // Still needed with no days, since the status note was cleared above.
      emit changed();
      return;
    }
    const int count = int(days.size());
    const int index = std::clamp(stepIndex_ + delta, 0, count - 1);
    stepIndex_ = index;
    totalSteps_ = count;
    const MapDay& target = days[size_t(index)];
    selection.dayID = target.id;
    selection.photoID = target.bestPhoto ? std::optional(target.bestPhoto->filePath) : std::nullopt;
    const QHash<QString, QString> places = host_.dayPlaceNames();
    placeName_ = places.contains(target.id) ? std::optional(places.value(target.id)) : std::nullopt;
    // The floor keeps a compact day from being shown too close: 1000 gives 900 and is raised to
    // 1100. The prewarm below uses the same formula, so the tiles fetched fit the next step's
    // view.
    host_.moveCamera(MapCameraMove(target.center, std::max(target.altitude * 0.9, 1100.0), 0, 0,
                                   reduceMotion ? 0.35 : 1.2, kWalkLabel));
    setLeg(WalkingTravelerLeg::standing(target.center, isPlaying_, reduceMotion, false));
    if (index + 1 < count) {
      const MapDay& next = days[size_t(index) + 1];
      prewarm(next.center, std::max(next.altitude * 0.9, 1100.0), kPrewarmViewport);
    }
  }
  host_.selectionChanged();
  emit changed();
}
