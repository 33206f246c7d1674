/*
 * Checks the way from loose photos to finished days: dropping position outliers, cutting the track
 * into stops, choosing a best photo and scene label, measuring the path, and grouping by local
 * date with the display texts. The steps are tested one by one first, then together through
 * days(). Positions are kilometres from a fixed point and times are seconds after 08:00, so speeds
 * and gaps can be read off the tables. Many cases lie close to a limit, so a changed threshold is
 * likely to fail here.
 */
#include "map/MapDayBuilder.h"
#include "map/MapGeometry.h"

#include "MapTestPoints.h"

#include <gtest/gtest.h>

namespace {

using maptest::names;
using maptest::P;
using maptest::points;

// Ten photos a minute apart within 100 m of each other.
std::vector<P> city(const QString& prefix, double km, double start) {
  std::vector<P> list;
  for (int i = 0; i < 10; ++i) list.push_back({prefix + QString::number(i), km + i * 0.01, start + i * 60});
  return list;
}

// Takes the left side by value, so cityA can be reused in several cases without being changed. It
// exists to join photo lists inside the case table.
std::vector<P> operator+(std::vector<P> a, const std::vector<P>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The upper end is exclusive: range("a", 0, 10) lists a0 to a9, matching the ten photos of city().
QStringList range(const QString& prefix, int from, int to) {
  QStringList list;
  for (int i = from; i < to; ++i) list << prefix + QString::number(i);
  return list;
}

TEST(MapDayBuilderTest, SanitisedTrackDropsOutliersAndKeepsTravel) {
  const std::vector<P> cityA = city("a", 0, 0);
  // 540 s is the time of a9, the last city photo. 900 km in the following 7200 s is 450 km/h, a
  // speed a plane can reach, so these cases turn on confirmation by later photos and not on speed
  // alone.
  const double flight = 540 + 7200;  // two hours after the last photo of the first city
  const struct {
    const char* name;
    std::vector<P> photos;
    QStringList kept;
  } cases[] = {
      {"100 km in 60 s", {{"x", 0, 0}, {"y", 100, 60}}, {"x"}},
      {"1.5 km in 10 s", {{"x", 0, 0}, {"y", 1.5, 10}}, {"x", "y"}},
      {"3 km out and back", {{"A", 0, 0}, {"B", 3, 60}, {"C", 0.2, 120}}, {"A", "C"}},
      {"900 km flight confirmed by two photos",
       cityA + std::vector<P>{{"f0", 900, flight}, {"f1", 900.5, flight + 60}, {"f2", 901, flight + 120}},
       range("a", 0, 10) + QStringList{"f0", "f1", "f2"}},
      {"900 km flight as the last photo", cityA + std::vector<P>{{"f0", 900, flight}}, range("a", 0, 10)},
      {"unconfirmed far photo, the next one judged from the first city again",
       cityA + std::vector<P>{{"f0", 900, flight},
                              {"f1", 900, flight + 2800},
                              {"f2", 900.5, flight + 2860},
                              {"f3", 901, flight + 2920}},
       range("a", 0, 10) + QStringList{"f1", "f2", "f3"}},
      {"four photos before a 900 km move start no track",
       std::vector<P>{{"a0", 0, 0}, {"a1", 0.1, 60}, {"a2", 0.2, 120}, {"a3", 0.3, 180}} +
           std::vector<P>{{"b0", 900, 7200}, {"b1", 900.1, 7260}, {"b2", 900.2, 7320}, {"b3", 900.3, 7380},
                          {"b4", 900.4, 7440}},
       range("b", 0, 5)},
  };
  for (const auto& c : cases) {
    // Distance and speed both count: 1.5 km in 10 s is 540 km/h and stays, 100 km in 60 s goes. In
    // the unconfirmed case the next photo after f0 comes 2800 s later, so f0 is dropped. f1 is
    // then measured from the first city, 900 km in 10000 s or about 324 km/h, and is confirmed by
    // f2 and f3.
    EXPECT_EQ(names(MapDayBuilder::sanitizedTrack(points(c.photos))), c.kept) << c.name;
  }
  // A stale first position, and a second leading photo still far from where the day goes on.
  std::vector<P> stale{{"s", 5, 0}};
  // The first of these comes 60 s after the stale photo and 5 km away, and the other seven stay
  // close to it, which shows where the day really goes on.
  for (int i = 0; i < 8; ++i) stale.push_back({"c" + QString::number(i), i * 0.01, 60.0 + i * 60});
  EXPECT_EQ(names(MapDayBuilder::sanitizedTrack(points(stale))), range("c", 0, 8));
  // Placed between the stale photo and c0 in both time and distance (30 s, 2 km), so that the drop
  // has to reach past the first photo.
  stale.insert(stale.begin() + 1, P{"t", 2, 30});
  EXPECT_EQ(names(MapDayBuilder::sanitizedTrack(points(stale))), range("c", 0, 8));
  EXPECT_TRUE(MapDayBuilder::sanitizedTrack(std::vector<MapPhotoPoint>{}).empty());
}

TEST(MapDayBuilderTest, StopsCutAfterMoreThan2700SecondsOr1Point2Km) {
  // Just under 1.2 km by the map's own measure, so the boundary itself is tested.
  double exact = 1.2;
  // Measures with the same function as the map rather than the nominal kilometres. The loop below
  // lowers exact by one representable double at a time until the measured distance no longer
  // exceeds 1.2.
  const auto km = [](double a, double b) {
    return MapGeometry::distanceKm(maptest::point({"a", a, 0}).coordinate(), maptest::point({"b", b, 0}).coordinate());
  };
  while (km(0, exact) > 1.2) exact = std::nextafter(exact, 0.0);
  // Step by step: 2700 s stays in the stop, 2701 s cuts, the distance at the limit stays, and 1.21
  // km cuts although only 60 s have passed.
  const std::vector<MapPhotoPoint> track = points({{"s0", 0, 0},
                                                   {"s1", 0, 2700},
                                                   {"s2", 0, 5401},
                                                   {"s3", exact, 5461},
                                                   {"s4", exact + 1.21, 5521},
                                                   {"u", exact + 1.21, std::nullopt}});
  // Guards the premise: if the distance were still above the limit, s3 would be cut off and the
  // checks below would mean something else.
  ASSERT_LE(km(0, exact), 1.2);
  const std::vector<MapDayStop> stops = MapDayBuilder::buildStops("2024-05-01", track);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(names(stops[0].photos), (QStringList{"s0", "s1"}));
  EXPECT_EQ(names(stops[1].photos), (QStringList{"s2", "s3"}));
  EXPECT_EQ(names(stops[2].photos), (QStringList{"s4", "u"}));  // an undated photo never cuts by time
  EXPECT_EQ(stops[2].id, "2024-05-01-stop-2");
  EXPECT_EQ(stops[0].timeRangeLabel(), "08:00–08:45");
  // 5521 s after 08:00 is 09:32:01. The undated photo adds no end time, so one time is shown
  // instead of a range.
  EXPECT_EQ(stops[2].timeRangeLabel(), "09:32");
  EXPECT_TRUE(MapDayBuilder::buildStops("d", {}).empty());
}

TEST(MapDayBuilderTest, BestPhotoCategoriesSceneAndPathLength) {
  // Equal scores: the larger image; equal size too: the earlier capture; a full tie: the first.
  const auto best = [](const std::vector<P>& list) { return MapDayBuilder::bestPhoto(points(list))->fileName; };
  // The lambda dereferences the result, so it must be given a list with photos; the empty list is
  // checked separately below.
  EXPECT_EQ(best({{"small", 0, 0, {}, 10, 8000, 6000}, {"big", 0, 60, {}, 10, 9000, 6000}}), "big");
  EXPECT_EQ(best({{"late", 0, 60, {}, 10, 100, 100}, {"early", 0, 0, {}, 10, 100, 100}}), "early");
  EXPECT_EQ(best({{"undated", 0, std::nullopt}, {"dated", 0, 0}}), "dated");
  EXPECT_EQ(best({{"first", 0, 0}, {"second", 0, 0}}), "first");
  // Having a category outweighs a sharpness lower by 7 points, so the score is more than
  // sharpness.
  EXPECT_EQ(best({{"plain", 0, 0, {}, 20}, {"scenic", 0, 0, "风光", 13}}), "scenic");
  EXPECT_FALSE(MapDayBuilder::bestPhoto({}));

  const auto counts = MapDayBuilder::categoryCounts(
      points({{"1", 0, 0, " 风光 "}, {"2", 0, 0, "风光"}, {"3", 0, 0, "Unknown"}, {"4", 0, 0, "未分类"}, {"5", 0, 0, "unknown"},
              {"6", 0, 0, ""}, {"7", 0, 0, "人像"}}));
  // Names are trimmed before counting, so both spellings of 风光 add up. "Unknown", 未分类 and the
  // empty text are left out, but the match is exact: lower-case "unknown" counts as a category.
  EXPECT_EQ(counts, (std::vector<MapDay::CategoryCount>{{"风光", 2}, {"unknown", 1}, {"人像", 1}}));

  const struct {
    std::vector<MapDay::CategoryCount> counts;
    const char* label;
  } scenes[] = {{{{"风光", 5}, {"建筑", 2}}, "风光、建筑"}, {{{"风光", 5}, {"建筑", 1}}, "风光"},
                {{{"风光", 9}, {"建筑", 3}}, "风光、建筑"}, {{{"风光", 9}, {"建筑", 2}}, "风光"},
                {{{"风光", 6}, {"建筑", 2}}, "风光、建筑"}, {{}, "待 AI 读图"}};
  // The second category is named at 2 of 8 and 3 of 12 photos, but not at 2 of 11 or 1 of 6.
  // Without categories a fixed text takes its place.
  for (const auto& s : scenes) EXPECT_EQ(MapDayBuilder::sceneLabel(s.counts), QString::fromUtf8(s.label)) << s.label;

  // 50 m adds nothing and leaves the anchor; the next photo is measured from the old anchor.
  EXPECT_NEAR(MapDayBuilder::chainDistance(points({{"a", 0, 0}, {"b", 0.05, 60}, {"c", 0.1, 120}})), 0.1, 1e-9);
  // The way out and back adds up to 2 km; the distance is the path walked, not how far apart the
  // ends are.
  EXPECT_NEAR(MapDayBuilder::chainDistance(points({{"a", 0, 0}, {"b", 1, 60}, {"c", 0, 120}})), 2, 1e-9);
  EXPECT_EQ(MapDayBuilder::chainDistance(points({{"a", 0, 0}})), 0);
}

TEST(MapDayBuilderTest, DaysGroupByLocalDayNewestFirst) {
  EXPECT_TRUE(MapDayBuilder::days({}).empty());
  EXPECT_TRUE(MapDayBuilder::days(points({{"u", 0, std::nullopt}})).empty());

  // 00:10 and 23:50 of 1 May are one day; 00:05 of 2 May starts the next, listed first.
  const double midnight = -8 * 3600;
  // The input is out of order on purpose. 86700 s after midnight is one day and five minutes, so
  // "next" falls on 2 May, and the undated photo joins neither day.
  const std::vector<MapDay> days = MapDayBuilder::days(
      points({{"late", 0, midnight + 23 * 3600 + 50 * 60}, {"early", 0, midnight + 600}, {"next", 0, midnight + 86700},
              {"u", 0, std::nullopt}}));
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].id, "2024-05-02");
  EXPECT_EQ(days[1].id, "2024-05-01");
  EXPECT_EQ(names(days[1].photos), (QStringList{"early", "late"}));
  EXPECT_EQ(days[1].dateLabel(), "2024.05.01");
  EXPECT_EQ(days[1].shortDayLabel(), "05.01");

  // A day of one photo.
  const MapDay& single = days[0];
  EXPECT_EQ(names(single.trackPhotos), QStringList{"next"});
  ASSERT_EQ(single.stops.size(), 1u);
  EXPECT_EQ(single.stops[0].id, "2024-05-02-stop-0");
  EXPECT_EQ(single.timeRangeLabel(), "00:05");
  EXPECT_EQ(single.distanceKm, 0);
  EXPECT_EQ(single.distanceLabel(), "同一点位");
  EXPECT_EQ(single.altitude, 1200);
  EXPECT_EQ(single.cover->fileName, "next");
  // The summary prints start and end even when they are equal, while timeRangeLabel() above
  // shrinks them to one time.
  EXPECT_EQ(single.aiSummary, "1 张 · 00:05–00:05 · 1 个停留点，正在识别画面。");
}

TEST(MapDayBuilderTest, DayTexts) {
  // The gaps of almost two and almost nine hours separate a, b and c; d follows c by a minute and
  // shares its stop, which makes three.
  const std::vector<MapDay> days = MapDayBuilder::days(points({{"a", 0, 12 * 60, "风光", 30},
                                                               {"b", 0, 2 * 3600 + 3 * 60, "风光", 71.5},
                                                               {"c", 0, 10 * 3600 + 47 * 60, "建筑", 10},
                                                               {"d", 0, 10 * 3600 + 48 * 60}}));
  ASSERT_EQ(days.size(), 1u);
  const MapDay& day = days[0];
  // 建筑 has one photo against two of 风光 and is not named, although its share is larger than the 2
  // of 8 that sufficed above. Share alone does not decide.
  EXPECT_EQ(day.sceneLabel, "风光");
  EXPECT_EQ(day.aiSummary, "4 张 · 08:12–18:48 · 3 个停留点 · 风光（主图 10:03）");
  // 71.5 is rounded up here, whereas the critique text of the curation engine drops the fraction.
  EXPECT_EQ(day.bestReason(), "锐度 72 · 风光");
  EXPECT_EQ(day.bestTimeLabel(), "10:03");
  // Stops whose times fall in one minute show a single time; the last spans two minutes and shows
  // a range.
  EXPECT_EQ(day.stopChain(), "08:12  →  10:03  →  18:47–18:48");
  EXPECT_EQ(day.timeRangeLabel(), "08:12–18:48");

  MapDay plain = MapDayBuilder::days(points({{"x", 0, 0}, {"y", 30, 3600}}))[0];
  // The best photo exists but has neither sharpness nor category, so the reason is empty. That
  // differs from having no best photo, which gets its own text below.
  EXPECT_EQ(plain.bestReason(), "");
  EXPECT_EQ(plain.distanceLabel(), "30.0 km");
  plain.bestPhoto.reset();
  EXPECT_EQ(plain.bestReason(), "AI 还没选出主图");
  EXPECT_EQ(plain.bestTimeLabel(), "—");
  plain.bestPhoto = maptest::point({"nan", 0, 0, {}, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(plain.bestReason(), "");  // a score no number can show is left out
  // A default day has no dates to format, and its labels must fall back to fixed texts.
  EXPECT_EQ(MapDay{}.dateLabel(), "日期未知");
  EXPECT_EQ(MapDay{}.timeRangeLabel(), "时间未知");
}

}  // namespace
