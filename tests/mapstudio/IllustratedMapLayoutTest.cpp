/*
 * Pins down, with fixed numbers, how the illustrated map places, words and moves things, and
 * creates no widget to do so. Small builders make stops and landmarks that carry just the fields a
 * case needs. The layout functions take normalized points from 0 to 1 and a canvas size and give
 * canvas points back, which then feed the route, the popovers and the camera. The cases sit on or
 * right beside each limit, so a changed constant or a swapped strict and inclusive comparison
 * fails here. The camera functions return a new camera, so each expectation starts from a state
 * written in its own line.
 */
#include "mapstudio/IllustratedMapLayout.h"

#include <QLineF>

#include <gtest/gtest.h>

using namespace IllustratedMapLayout;

namespace {

// Its centre is (480, 310), the point the chip focus and tilt cases below measure from.
const QSizeF kWide(960, 620);

// An empty label falls back to the id, so tests that only care about identity can pass one
// argument. An empty time is kept empty, because the popover and pin texts change without one.
CityMapStopPin pin(const QString& id, const QString& label = {}, const QString& time = {}, qint64 photos = 1) {
  CityMapStopPin p;
  p.id = id;
  p.label = label.isEmpty() ? id : label;
  p.dateOrTime = time;
  p.photoCount = photos;
  return p;
}

// Takes the position in canvas points and divides by the canvas size, as landmarks store
// normalized points. The canvas given here must be the one passed to the function under test, or
// the point lands elsewhere.
DiscoveredRegionalLandmark landmark(const QString& id, QPointF canvasPoint, QSizeF canvas = kWide) {
  DiscoveredRegionalLandmark l;
  l.id = id;
  l.name = id;
  l.normalizedPoint = QPointF(canvasPoint.x() / canvas.width(), canvasPoint.y() / canvas.height());
  return l;
}

}  // namespace

// Without points of their own, stops spread from 0.24 to 0.76 of the width, their height switching
// between 0.34 and 0.68. A single stop takes the left end, the case where dividing by the count
// minus one would fail.
TEST(IllustratedMapLayout, StopsWithoutPointsZigZagAcrossTheMiddle) {
  const auto one = placeStops({pin("a")}, {}, kWide);
  EXPECT_NEAR(one[0].second.x(), 0.24 * 960, 1e-9);
  EXPECT_NEAR(one[0].second.y(), 0.34 * 620, 1e-9);
  // The stop with its own point still uses up its turn: the third stop keeps index 2, so it ends
  // at 0.76 across and back on the upper row.
  const auto three = placeStops({pin("a"), pin("b"), pin("c")}, {{"b", QPointF(0.9, 0.1)}}, kWide);
  EXPECT_NEAR(three[0].second.x(), 0.24 * 960, 1e-9);
  EXPECT_EQ(three[1].second, QPointF(0.9 * 960, 0.1 * 620));  // its own point wins
  EXPECT_NEAR(three[2].second.x(), 0.76 * 960, 1e-9);
  EXPECT_NEAR(three[2].second.y(), 0.34 * 620, 1e-9);
  const auto two = placeStops({pin("a"), pin("b")}, {}, kWide);
  EXPECT_NEAR(two[1].second.y(), 0.68 * 620, 1e-9);
}

// On this canvas a landmark must lie strictly between 64 and 896 across and between 140 and 470
// down. It must also keep at least 92 points from a stop and 96 from another landmark.
TEST(IllustratedMapLayout, LandmarkBoundsAreStrictAndSpacingInclusive) {
  const std::vector<PlacedStop> stops{{pin("s"), QPointF(480, 300)}};
  struct Case {
    QPointF at;
    bool kept;
  } cases[] = {
      {{64, 300}, false},           // on the left bound
      {{65, 300}, true},            //
      {{200, 140}, false},          // on the top bound
      {{200, 620 - 150}, false},    // on the bottom bound
      {{480 + 92, 300}, true},      // exactly 92 from the stop
      {{480 + 91.9, 300}, false},   // nearer
      {{960 - 64, 300}, false},     // on the right bound
  };
  // Each candidate is placed alone, so a rejection comes from the bounds or the stop and not from
  // a neighbouring landmark.
  for (const Case& c : cases) {
    const auto placed = placeLandmarks({landmark("l", c.at)}, stops, kWide);
    EXPECT_EQ(placed.size(), c.kept ? 1u : 0u) << c.at.x() << "," << c.at.y();
  }
  const auto pair = placeLandmarks({landmark("a", {100, 200}), landmark("b", {196, 200}), landmark("c", {195, 300})},
                                   {}, kWide);
  ASSERT_EQ(pair.size(), 3u);  // a and b exactly 96 apart are both kept
  const auto tooNear = placeLandmarks({landmark("a", {100, 200}), landmark("b", {195.9, 200})}, {}, kWide);
  EXPECT_EQ(tooNear.size(), 1u);
}

TEST(IllustratedMapLayout, AtMostSixLandmarksInInputOrder) {
  std::vector<DiscoveredRegionalLandmark> many;
  // A grid of five columns and two rows, 150 points apart and inside the bounds, so that only the
  // cap of six can drop one. Number 5, for example, lands at (100, 350).
  for (int i = 0; i < 10; ++i) many.push_back(landmark(QString::number(i), QPointF(100 + (i % 5) * 150, 200 + (i / 5) * 150)));
  const auto placed = placeLandmarks(many, {}, kWide);
  ASSERT_EQ(placed.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(placed[size_t(i)].first.id, QString::number(i));
}

TEST(IllustratedMapLayout, RouteFallsBackToStopsAndBowsAlternately) {
  const std::vector<PlacedStop> two{{pin("a"), QPointF(100, 100)}, {pin("b"), QPointF(300, 100)}};
  // One route coordinate makes no line, so the stops are used instead; from two on, the
  // coordinates win and are scaled to the canvas.
  EXPECT_EQ(routePoints({QPointF(0.5, 0.5)}, two, kWide), (std::vector<QPointF>{{100, 100}, {300, 100}}));
  EXPECT_EQ(routePoints({QPointF(0, 0), QPointF(1, 1)}, two, kWide), (std::vector<QPointF>{{0, 0}, {960, 620}}));
  EXPECT_TRUE(routePath(routePoints({}, {two[0]}, kWide)).isEmpty());
  // Legs of 200 points bow by min(0.16 d, 38) = 32 at the control point, 16 at the curve's
  // middle: the first up, the second down.
  const QRectF bounds = routePath({{100, 100}, {300, 100}, {500, 100}}).boundingRect();
  EXPECT_NEAR(bounds.top(), 100 - 16, 0.5);
  EXPECT_NEAR(bounds.bottom(), 100 + 16, 0.5);
  // A leg of length 0 has no direction to bow across; a division by its length would give a NaN
  // height, which fails this check too.
  EXPECT_NEAR(routePath({{100, 100}, {100, 100}}).boundingRect().height(), 0, 1e-9);  // no bulge
}

TEST(IllustratedMapLayout, PopoversCarryTheTextsOfEachTap) {
  CityMapBlueprint bp;
  bp.title = QStringLiteral("京都");
  const CityMapStopPin untimed = pin("s1", QStringLiteral("祇園"), {}, 12);
  // The index counts from zero, so 2 gives the third station. With no time the subtitle starts
  // with the map's title instead.
  const auto chip = stopPopover(bp, untimed, 2, {10, 20}, {}, StopTap::Chip);
  EXPECT_EQ(chip.subtitle, QStringLiteral("京都 · 12 张实拍"));
  EXPECT_EQ(chip.badge, QStringLiteral("漫步第 3 站"));
  EXPECT_EQ(chip.aiMemoryLine, QStringLiteral("端侧 AI 回忆：在此驻足留下 12 次快门。"));
  const auto tapped = stopPopover(bp, pin("s2", QStringLiteral("清水寺"), QStringLiteral("10:30"), 3), 0, {}, {}, StopTap::Pin);
  EXPECT_EQ(tapped.subtitle, QStringLiteral("10:30 · 3 张实拍"));
  EXPECT_EQ(tapped.aiMemoryLine, QStringLiteral("端侧 AI 回忆：在此驻足留下 3 次快门，记录下旅途中的光影切片。"));
  // A memory stored under the stop's id replaces the generated sentence.
  const auto remembered = stopPopover(bp, untimed, 0, {}, {{"s1", "记得"}}, StopTap::Pin);
  EXPECT_EQ(remembered.aiMemoryLine, QStringLiteral("记得"));
  EXPECT_EQ(pinLabel(untimed), QStringLiteral("祇園"));
  EXPECT_EQ(pinLabel(pin("x", QStringLiteral("A"), QStringLiteral("09:00"))), QStringLiteral("A · 09:00"));
  // A lone stop gets no number; with two or more, the number is the index plus one.
  EXPECT_EQ(badgeNumber(0, 1), std::nullopt);
  EXPECT_EQ(badgeNumber(1, 2), 2);
}

TEST(IllustratedMapLayout, LandmarkDistanceLineSwitchesToKilometresAtOne) {
  CityMapBlueprint bp;
  EXPECT_EQ(landmarkDistanceLine(bp, {35, 135}), QStringLiteral("当地代表性地标"));
  CityMapStopPin stop = pin("s");
  stop.coordinate = {0, 0};
  bp.stops = {stop};
  // Kilometres in one degree of latitude, about 111.19, from an earth diameter of 12742 km.
  // Dividing by it turns a wanted distance into degrees north of the stop at (0, 0).
  const double kmPerDegree = 12742.0 * M_PI / 360.0;
  // 999.5 m must read 999m; rounding it up would show 1000m just below the switch to kilometres.
  EXPECT_EQ(landmarkDistanceLine(bp, {0.9995 / kmPerDegree, 0}), QStringLiteral("距拍摄路线 999m"));
  EXPECT_EQ(landmarkDistanceLine(bp, {1.0 / kmPerDegree, 0}), QStringLiteral("距拍摄路线 1.0km"));
  DiscoveredRegionalLandmark l = landmark("l", {300, 300});
  l.subtitle = QStringLiteral("寺院");
  l.source = QStringLiteral("维基百科");
  l.coordinate = {1.0 / kmPerDegree, 0};
  const auto popover = landmarkPopover(bp, l, {300, 300});
  EXPECT_EQ(popover.subtitle, QStringLiteral("距拍摄路线 1.0km · 寺院"));
  EXPECT_EQ(popover.badge, QStringLiteral("维基百科"));
  EXPECT_FALSE(popover.photoPath.has_value());
  const auto chip = landmarkChipPopover(bp, l, QSizeF(720, 960));
  // The chip version works out its own anchor from the normalized point: 300 of 960 across becomes
  // 225 on a canvas 720 wide. Its subtitle also leaves the distance out.
  EXPECT_EQ(chip.screenPoint, QPointF(l.normalizedPoint.x() * 720, l.normalizedPoint.y() * 960));
  EXPECT_EQ(chip.subtitle, QStringLiteral("寺院 · 当地地标"));
}

TEST(IllustratedMapLayout, CameraClampsAndSnaps) {
  // A drag stops at 0.42 of the canvas times the zoom: 403.2 across at zoom 1, 520.8 down at zoom
  // 2. A pan may go to 0.48, which is 460.8.
  EXPECT_NEAR(dragOffset({}, {10000, 0}, 1, kWide).x(), 403.2, 1e-9);
  EXPECT_NEAR(dragOffset({}, {0, -10000}, 2, kWide).y(), -620 * 0.42 * 2, 1e-9);
  EXPECT_NEAR(pan({}, {10000, 0}, kWide).offset.x(), 460.8, 1e-9);
  // The change is relative, so 2 × (1 + 5) = 12 is cut to the upper limit of 3. The lower limit is
  // 0.85.
  const Camera zoomed = magnify({.zoom = 2, .offset = {50, 50}}, 5);
  EXPECT_EQ(zoomed.zoom, 3.0);
  EXPECT_EQ(zoomed.offset, QPointF(50, 50));
  EXPECT_EQ(magnify({.zoom = 1.1, .offset = {50, 50}}, -0.1).offset, QPointF());  // 0.99 snaps the offset
  EXPECT_EQ(magnify({.zoom = 1, .offset = {}}, -0.9).zoom, 0.85);
  // Focusing raises the zoom to at least 1.28 but never lowers it, so 3 stays. The offset covers
  // 0.55 of the way to the centre, here (209, 115.5).
  const Camera focus = chipFocus({.zoom = 3, .offset = {}}, {100, 100}, kWide);
  EXPECT_EQ(focus.zoom, 3.0);
  EXPECT_EQ(focus.offset, QPointF((480 - 100) * 0.55, (310 - 100) * 0.55));
  EXPECT_EQ(chipFocus({}, {480, 310}, kWide).zoom, 1.28);
  // The button stops at 2.8, below the 3 that a pinch can reach.
  EXPECT_NEAR(zoomIn({.zoom = 2.75}).zoom, 2.8, 1e-12);
  EXPECT_NEAR(zoomIn({.zoom = 2.8}).zoom, 2.8, 1e-12);
  // A step out takes 0.25 off: 1.15 becomes 0.9 and recentres the map, while 1.5 becomes 1.25 and
  // keeps its offset.
  EXPECT_EQ(zoomOut({.zoom = 1.15, .offset = {5, 5}}).offset, QPointF());
  EXPECT_NEAR(zoomOut({.zoom = 1.15}).zoom, 0.9, 1e-12);
  EXPECT_EQ(zoomOut({.zoom = 1.5, .offset = {5, 5}}).offset, QPointF(5, 5));
  EXPECT_EQ(zoomReadout(1.25), QStringLiteral("125%"));
  EXPECT_EQ(zoomReadout(0.9), QStringLiteral("90%"));
}

TEST(IllustratedMapLayout, TiltedStageMapsClicksBackOntoTheMap) {
  const Camera camera{.zoom = 1.4, .offset = {30, -20}};
  for (bool tilted : {false, true}) {
    const QTransform t = stageTransform(camera, tilted, kWide);
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    ASSERT_TRUE(invertible);
    // The centre and two points far from it, since an error in the perspective division grows with
    // the distance from the centre.
    for (QPointF p : {QPointF(100, 80), QPointF(480, 310), QPointF(900, 600)}) {
      const QPointF round = back.map(t.map(p));
      EXPECT_NEAR(round.x(), p.x(), 1e-6);
      EXPECT_NEAR(round.y(), p.y(), 1e-6);
    }
  }
  // Tilted away at the top: the top edge draws narrower than the bottom one.
  const QTransform tilt = stageTransform({}, true, kWide);
  const double top = QLineF(tilt.map(QPointF(0, 0)), tilt.map(QPointF(960, 0))).length();
  const double bottom = QLineF(tilt.map(QPointF(0, 620)), tilt.map(QPointF(960, 620))).length();
  EXPECT_LT(top, bottom);
  EXPECT_EQ(stageTransform({}, false, kWide).map(QPointF(12, 34)), QPointF(12, 34));
}
