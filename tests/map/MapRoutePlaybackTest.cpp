/*
 * Plays routes on a manual clock and checks steps, camera moves, traveller legs and notes. The
 * harness plays the part of the map page: it owns the snapshot and the selection, records what the
 * playback asks for, and reports legs as finished through the coordinator. Time moves only when a
 * test advances the clock, and the event loop has to be run before and after that so queued work
 * can start its waits and see them end. Many tests end by advancing far ahead and checking that
 * nothing still sleeps on the clock.
 */
#include "map/MapDayBuilder.h"
#include "map/MapPhotoSnapshot.h"
#include "map/MapRoutePlayback.h"
#include "map/MapTravelerLegCoordinator.h"

#include "EventLoop.h"
#include "ManualClock.h"
#include "MapTestPoints.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using maptest::P;

// Several rounds, because handling one event can post the next, such as the queued report that a
// leg is finished.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The page's side of a playback, with a walker that finishes every leg at once unless it is stuck.
struct Harness {
  // The order of these members matters: the coordinator is built on the clock and the playback on
  // the coordinator, and members are destroyed in reverse, so each user goes before what it refers
  // to.
  ManualClock clock;
  std::unique_ptr<MapTravelerLegCoordinator> coordinator = std::make_unique<MapTravelerLegCoordinator>(clock);
  MapPhotoSnapshot snapshot;
  MapVisibleData::Selection selection;
  bool mapActive = true;
  bool stuckWalker = false;
  QString label;
  std::vector<MapCameraMove> moves;
  std::vector<WalkingTravelerLeg> legs;
  QStringList notes;
  std::unique_ptr<MapRoutePlayback> playback;

  // Without days they are built from the points. Passing them in allows states the builder would
  // not give, such as a day without stops or days without points.
  explicit Harness(std::vector<MapPhotoPoint> points, std::vector<MapDay> days = {}) {
    snapshot.points = points;
    snapshot.days = days.empty() ? MapDayBuilder::days(points) : std::move(days);
    MapRoutePlayback::Host host;
    host.snapshot = [this]() -> const MapPhotoSnapshot& { return snapshot; };
    // Returned as a changeable reference: the playback writes the day and photo it shows into the
    // harness's selection, where the tests read them.
    host.selection = [this]() -> MapVisibleData::Selection& { return selection; };
    host.isMapActive = [this] { return mapActive; };
    host.dayPlaceNames = [] { return QHash<QString, QString>{{"2024-05-01", "上海市 · 黄浦区"}}; };
    host.stageSize = [] { return QSizeF(80, 80); };
    host.reduceMotion = [] { return false; };
    host.moveCamera = [this](const MapCameraMove& move) { moves.push_back(move); };
    host.setCameraLabel = [this](const QString& l) { label = l; };
    host.selectionChanged = [] {};
    playback = std::make_unique<MapRoutePlayback>(std::move(host), *coordinator, nullptr, nullptr);
    QObject::connect(playback.get(), &MapRoutePlayback::travelerLegChanged, playback.get(),
                     [this](const WalkingTravelerLeg& leg) {
                       legs.push_back(leg);
                       // An inactive leg takes the traveller off the map, so there is nothing to
                       // finish. A stuck walker stays silent, which leaves the playback to its own
                       // time limit.
                       if (!leg.active || stuckWalker) return;
                       MapTravelerLegCoordinator* c = coordinator.get();
                       const QUuid token = leg.token;
                       // Queued so that the coordinator is not called while the playback is still
                       // emitting its signal. The token names the leg this answer belongs to, and
                       // with the coordinator as context the call is dropped if it is destroyed
                       // first.
                       QMetaObject::invokeMethod(c, [c, token] { c->markLegFinished(token); }, Qt::QueuedConnection);
                     });
    QObject::connect(playback.get(), &MapRoutePlayback::changed, playback.get(), [this] {
      // The signal can come many times with the same note, so a note is stored when it differs
      // from the last one.
      if (playback->statusNote() && (notes.isEmpty() || notes.back() != *playback->statusNote())) {
        notes << *playback->statusNote();
      }
    });
  }

  // Runs virtual time in 50 ms steps until playback ends; the seconds it took, or -1.
  double runToEnd(double limit = 120) {
    // The end is checked before each advance, so the result is a multiple of 50 ms. Callers expect
    // a value above 0, which rules out both a playback that ended at once and the -1 of one that
    // never ended.
    for (int ms = 0; ms <= int(limit * 1000); ms += 50) {
      settle();
      if (!playback || !playback->isPlaying()) return ms / 1000.0;
      clock.advance(50ms);
    }
    return -1;
  }
  int walkedLegs() const {
    // Placing the traveller at the first stop is an active leg without a plan and does not count
    // as a walk.
    return int(std::count_if(legs.begin(), legs.end(), [](const WalkingTravelerLeg& l) { return l.active && l.plan; }));
  }
};

// The position given to the point helper is overwritten below, so just its time, in seconds,
// matters: 90 minutes become 5400.
MapPhotoPoint at(const QString& name, double minutes, double lat, double lon) {
  MapPhotoPoint p = maptest::point({name, 0, minutes * 60});
  p.latitude = lat;
  p.longitude = lon;
  return p;
}

// One day of stops at the given places, 90 min apart; the first has the most photos, so it is
// taken for where the track starts.
std::vector<MapPhotoPoint> stopsAt(const std::vector<std::pair<double, double>>& places) {
  std::vector<MapPhotoPoint> points;
  for (size_t i = 0; i < places.size(); ++i) {
    for (int k = 0; k < (i == 0 ? 5 : 2); ++k) {
      // The first stop has photos at 0, 5, 10, 15 and 20 minutes and the second at 90 and 95,
      // which leaves 70 minutes between them.
      points.push_back(at(QString("s%1-%2.jpg").arg(i).arg(k), double(i) * 90 + k * 5, places[i].first, places[i].second));
    }
  }
  return points;
}

struct Case {
  const char* name;
  std::vector<MapPhotoPoint> points;
  bool selectDay;
  int steps;
  int walkedLegs;
  QString finalLabel;
};

TEST(MapRoutePlayback, PlaysEveryKindOfRouteToItsEndWithoutLeftoverTimers) {
  const double lat = maptest::kShanghaiLat, lon = maptest::kShanghaiLon;
  // Stops 50 min apart would merge; an hour apart at one place they stay two stops.
  const Case cases[] = {
      {"one stop", stopsAt({{lat, lon}}), true, 1, 0, "AI 行程"},
      {"two stops at the same place", stopsAt({{lat, lon}, {lat, lon}}), true, 2, 1, "AI 行程"},
      {"a stop across the antimeridian", stopsAt({{-17.0, 179.98}, {-17.0, -179.98}}), true, 2, 1, "AI 行程"},
      {"six stops in one city", stopsAt({{lat, lon}, {lat + 0.02, lon}, {lat + 0.04, lon}, {lat + 0.04, lon + 0.03},
                                        {lat + 0.02, lon + 0.06}, {lat, lon + 0.06}}),
       true, 6, 5, "AI 行程"},
      {"all days", {at("a.jpg", 0, lat, lon), at("b.jpg", 24 * 60, 39.9, 116.4)}, false, 2, 1, "世界全图"},
  };
  // A route of n steps has n - 1 walks, so six stops give 5, and two stops at one place still give
  // 1. The pair across the antimeridian is 0.04 degrees apart, though its longitudes differ by
  // almost 360.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.points);
    // With no day selected the playback goes through all days and ends on the world map instead of
    // the day's overview.
    if (c.selectDay) h.selection.dayID = h.snapshot.days.front().id;
    h.playback->togglePlayback();
    ASSERT_TRUE(h.playback->isPlaying());
    EXPECT_EQ(h.playback->totalSteps(), c.steps);
    EXPECT_EQ(h.label, "徒步回放");
    EXPECT_GT(h.runToEnd(), 0);
    EXPECT_EQ(h.walkedLegs(), c.walkedLegs);
    EXPECT_EQ(h.label, c.finalLabel);
    EXPECT_FALSE(h.legs.back().active);  // the traveller leaves the map
    EXPECT_FALSE(h.playback->placeName()) << "an ended playback names no place";
    // The first step flew the camera there; the end flew back to the overview.
    ASSERT_GE(h.moves.size(), 2u);
    EXPECT_EQ(h.moves.front().label, "徒步回放");
    EXPECT_EQ(h.moves.back().label, c.finalLabel);
    if (!c.selectDay) { EXPECT_FALSE(h.selection.dayID); }
    // Far longer than the waits of a playback, so a timer left behind would fire here or still be
    // counted as a sleeper.
    h.clock.advance(60s);
    settle();
    EXPECT_EQ(h.clock.sleepers(), 0);
    EXPECT_FALSE(h.coordinator->isWaiting());
  }
}

TEST(MapRoutePlayback, FaultsEndPlaybackCleanly) {
  const double lat = maptest::kShanghaiLat, lon = maptest::kShanghaiLon;
  {
    SCOPED_TRACE("a zero-length leg between photos of a day without stops");
    std::vector<MapPhotoPoint> photos = {at("a.jpg", 0, lat, lon), at("b.jpg", 5, lat, lon)};
    std::vector<MapDay> days = MapDayBuilder::days(photos);
    // Without stops the steps are taken from the photos, here two at the same position.
    days.front().stops.clear();
    Harness h(photos, days);
    h.selection.dayID = days.front().id;
    h.playback->togglePlayback();
    EXPECT_EQ(h.playback->totalSteps(), 2);
    // 1.5 s dwell at the first photo, then a 1.05 s dwell with no walk and no tile wait.
    EXPECT_NEAR(h.runToEnd(), 2.55, 0.11);
    ASSERT_EQ(h.walkedLegs(), 1);
    // The first leg only places the traveller; the second is the walk.
    EXPECT_EQ(h.legs[1].plan->kind, MapTravelerTransitionKind::zeroDistance);
  }
  {
    SCOPED_TRACE("a stuck walker times the leg out");
    Harness h(stopsAt({{lat, lon}, {lat + 0.02, lon}}));
    h.selection.dayID = h.snapshot.days.front().id;
    // Set before the start, because the very first placement already waits for an answer from the
    // walker.
    h.stuckWalker = true;
    h.playback->togglePlayback();
    const double took = h.runToEnd();
    EXPECT_NEAR(took, 2 + 0, 0.11);  // the first placement's 2 s safety time
    EXPECT_EQ(h.playback->statusNote(), "回放超时已停止");
    // Said after the card has gone, until the next playback.
    EXPECT_EQ(h.playback->endNote(), "回放超时已停止");
    EXPECT_FALSE(h.playback->placeName());
    h.stuckWalker = false;
    h.playback->togglePlayback();
    // Starting again clears the note at once, before the clock moves.
    EXPECT_FALSE(h.playback->endNote());
    h.playback->stopPlayback(true);
    h.clock.advance(60s);
    settle();
    EXPECT_EQ(h.clock.sleepers(), 0);
  }
  {
    SCOPED_TRACE("a long hop says so while it runs");
    Harness h({at("a.jpg", 0, lat, lon), at("b.jpg", 24 * 60, 39.9, 116.4)});
    h.playback->togglePlayback();
    h.runToEnd();
    EXPECT_EQ(h.notes, QStringList{"跨区域平滑过渡中…"});
    EXPECT_FALSE(h.playback->statusNote());
  }
  {
    SCOPED_TRACE("leaving the map tab finishes at the next step");
    Harness h(stopsAt({{lat, lon}, {lat + 0.02, lon}, {lat + 0.04, lon}}));
    h.selection.dayID = h.snapshot.days.front().id;
    h.playback->togglePlayback();
    // The playback asks for this through the host when it takes a step, so a walk already begun
    // may still be counted, but the second of the two is not started.
    h.mapActive = false;
    EXPECT_GT(h.runToEnd(), 0);
    EXPECT_LE(h.walkedLegs(), 1);
    EXPECT_EQ(h.label, "AI 行程");
  }
  {
    SCOPED_TRACE("a paused playback whose tab is closed");
    Harness h(stopsAt({{lat, lon}, {lat + 0.02, lon}}));
    h.selection.dayID = h.snapshot.days.front().id;
    h.playback->togglePlayback();
    h.clock.advance(200ms);
    settle();
    h.playback->pauseForBackground();
    EXPECT_TRUE(h.playback->isPausedForBackground());
    // Longer than both the 1.5 s dwell and the 2 s safety time, so neither may run on during the
    // pause.
    h.clock.advance(10s);
    settle();
    EXPECT_TRUE(h.playback->isPlaying());  // frozen, not ended
    // The playback goes first because it refers to the coordinator. Destroying both has to release
    // the waits of a paused run as well.
    h.playback.reset();
    h.coordinator.reset();
    h.clock.advance(60s);
    settle();
    EXPECT_EQ(h.clock.sleepers(), 0);
  }
}

TEST(MapRoutePlayback, PauseFreezesTheDwellAndARestartSilencesTheOldTask) {
  const double lat = maptest::kShanghaiLat, lon = maptest::kShanghaiLon;
  Harness h(stopsAt({{lat, lon}}));
  h.selection.dayID = h.snapshot.days.front().id;
  h.playback->togglePlayback();
  settle();  // the traveller is placed; the dwell begins
  h.clock.advance(500ms);
  settle();
  h.playback->pauseForBackground();
  EXPECT_TRUE(h.legs.back().paused);
  h.clock.advance(30s);
  settle();
  EXPECT_TRUE(h.playback->isPlaying());
  h.mapActive = false;
  // Resuming asks whether the map is active and does nothing if it is not, so the caller has to
  // try again once the tab is back.
  h.playback->resumeFromBackground();  // another tab is up: stays paused
  EXPECT_TRUE(h.playback->isPausedForBackground());
  h.mapActive = true;
  h.playback->resumeFromBackground();
  EXPECT_FALSE(h.legs.back().paused);
  // 500 ms had passed before the pause and the 30 s during it do not count, which leaves 1.0 s.
  EXPECT_NEAR(h.runToEnd(), 1.0, 0.15);  // the rest of the 1.5 s dwell

  // Stopped while waiting and started again at once: only the new playback moves things.
  Harness r(stopsAt({{lat, lon}, {lat + 0.02, lon}}));
  r.selection.dayID = r.snapshot.days.front().id;
  r.playback->togglePlayback();
  // Toggling stops the run, and the next toggle starts another with no events handled in between,
  // so work queued by the first run is still pending when the second begins.
  r.playback->togglePlayback();
  EXPECT_EQ(r.label, "AI 行程");
  r.playback->togglePlayback();
  // Taken after the new run's opening move, so one more move is the flight back to the overview. A
  // second one would come from the old run.
  const size_t moves = r.moves.size();
  EXPECT_GT(r.runToEnd(), 0);
  EXPECT_EQ(r.walkedLegs(), 1);
  EXPECT_EQ(r.moves.size(), moves + 1);  // only the new playback's final move
}

TEST(MapRoutePlayback, ManualStepsBetweenStopsAt950Metres) {
  const double lat = maptest::kShanghaiLat, lon = maptest::kShanghaiLon;
  Harness h(stopsAt({{lat, lon}, {lat + 0.02, lon}, {lat + 0.04, lon}}));
  h.selection.dayID = h.snapshot.days.front().id;
  h.playback->togglePlayback();
  h.playback->stepPlayback(-1);  // backward on the first stop stays there
  EXPECT_EQ(h.playback->stepIndex(), 0);
  EXPECT_EQ(h.moves.back().altitude, 950);
  EXPECT_EQ(h.moves.back().duration, 1.0);
  EXPECT_TRUE(h.playback->isPlaying());  // the card stays, the automatic run does not
  // Four steps from the first of three stops reach index 2 and stay there; stepping does not wrap
  // around.
  for (int i = 0; i < 4; ++i) h.playback->stepPlayback(1);
  EXPECT_EQ(h.playback->stepIndex(), 2);
  EXPECT_EQ(h.playback->totalSteps(), 3);
  EXPECT_NEAR(h.moves.back().center.latitude, lat + 0.04, 1e-9);
  EXPECT_TRUE(h.legs.back().active);
  // Time enough for the automatic run to go on if the manual step had not cancelled it.
  h.clock.advance(60s);
  settle();
  EXPECT_EQ(h.playback->stepIndex(), 2);  // the cancelled run never overwrites the step
  EXPECT_EQ(h.clock.sleepers(), 0);

  // Without a day: the days, one by one.
  Harness all({at("a.jpg", 0, lat, lon), at("b.jpg", 24 * 60, 39.9, 116.4)});
  all.playback->stepPlayback(1);
  EXPECT_EQ(all.playback->totalSteps(), 2);
  // With nothing selected, a step forward counts from the first day and lands on the second.
  EXPECT_EQ(all.selection.dayID, all.snapshot.days[1].id);
  EXPECT_GE(all.moves.back().altitude, 1100);
  ASSERT_FALSE(all.legs.empty());
  EXPECT_FALSE(all.legs.back().active);  // not playing: no traveller
}

TEST(MapRoutePlayback, AllDaysWithoutPointsEndsOnTheWorldWithoutAMove) {
  const double lat = maptest::kShanghaiLat, lon = maptest::kShanghaiLon;
  std::vector<MapPhotoPoint> photos = {at("a.jpg", 0, lat, lon), at("b.jpg", 24 * 60, 39.9, 116.4)};
  std::vector<MapDay> days = MapDayBuilder::days(photos);
  days[1].bestPhoto.reset();  // a step without a photo keeps the one shown before
  // The days keep their own photos, so the steps work, but the snapshot has no points to frame at
  // the end.
  Harness h({}, days);
  h.playback->togglePlayback();
  EXPECT_EQ(h.selection.photoID, days[0].bestPhoto->filePath);
  settle();
  // Just past the first step's 1.5 s dwell, so the second day is current but the run has not
  // ended.
  h.clock.advance(std::chrono::milliseconds(1600));
  settle();
  EXPECT_EQ(h.playback->stepIndex(), 1);
  EXPECT_EQ(h.selection.dayID, days[1].id);
  EXPECT_EQ(h.selection.photoID, days[0].bestPhoto->filePath);
  // Counted on the last step, so an equal number afterwards means the end itself asked for no
  // move.
  const size_t moves = h.moves.size();
  EXPECT_GT(h.runToEnd(), 0);
  EXPECT_EQ(h.moves.size(), moves);  // nothing to frame
  EXPECT_EQ(h.label, "世界全图");
  EXPECT_FALSE(h.selection.dayID);
  EXPECT_FALSE(h.selection.photoID);
}

}  // namespace
