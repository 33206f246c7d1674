#include "map/MapPathFacts.h"
#include "map/MapPathMath.h"

#include "MapCurationTestDays.h"

#include <gtest/gtest.h>

namespace {

using curationtest::day;
using curationtest::S;
using curationtest::withStops;
using maptest::P;

MapPathFacts facts(const MapDay& d, std::vector<std::optional<QString>> places = {}, std::vector<QStringList> tags = {},
                   std::optional<QString> dayPlace = std::nullopt) {
  return MapPathFacts::make(d, dayPlace, places, tags);
}

TEST(MapPathFactsRules, EmptyDay) {
  const MapPathFacts f = facts(day({}), {}, {}, QStringLiteral("上海"));
  EXPECT_EQ(f.photoCount, 0);
  EXPECT_EQ(f.startTime, t("—"));
  EXPECT_EQ(f.endTime, t("—"));
  EXPECT_EQ(f.spanText, t("不到 1 分钟"));
  EXPECT_EQ(f.shape, t("单张停留"));
  EXPECT_EQ(f.shapeDetail, t("起点到终点没有拉开距离，活动半径约 不到 150 m"));
  EXPECT_TRUE(f.bursts.empty());
  EXPECT_FALSE(f.longestBurst);
  EXPECT_EQ(f.firstBurstCount, 0);
  EXPECT_EQ(f.burstMinutes, t("1 分钟"));
  EXPECT_EQ(f.photosPerMinute, 0);
  EXPECT_TRUE(f.waypoints.empty());
  EXPECT_EQ(f.headline, t("上海 · 单张停留"));
  EXPECT_EQ(f.subline, t("—–— · 0 张"));
  EXPECT_EQ(f.dateLabel, t("2024.05.01"));
  EXPECT_EQ(f.weekday, t("星期三"));
  EXPECT_EQ(f.startPlace, t("上海"));
  EXPECT_EQ(f.endPlace, t("上海"));
  EXPECT_EQ(f.bestTime, t("—"));
}

TEST(MapPathFactsRules, TimesOrderAndOnePhoto) {
  // Photos arrive out of order; an equal time falls back to the file name.
  const MapPathFacts f = facts(day({{"c", 0, 600}, {"b", 5, 0}, {"a", 0, 0}}, 7));
  EXPECT_EQ(f.startTime, t("08:00"));
  EXPECT_EQ(f.endTime, t("08:10"));
  EXPECT_EQ(f.spanText, t("10 分钟"));
  EXPECT_EQ(f.photosPerMinute, 0);  // 3 photos over 10 minutes rounds to 0
  EXPECT_EQ(facts(day({{"a", 0, 0}}, 40)).shape, t("单张停留"));

  // The last photo in order has no date: no span, "—" at the end, one photo a minute each.
  const MapPathFacts undatedEnd = facts(day({{"a", 0, 0}, {"b", 0, 900}, {"z", 0, std::nullopt}}));
  EXPECT_EQ(undatedEnd.spanText, t("不到 1 分钟"));
  EXPECT_EQ(undatedEnd.endTime, t("—"));
  EXPECT_EQ(undatedEnd.photosPerMinute, 3);
}

TEST(MapPathFactsRules, Bursts) {
  // 480 s apart stays one burst, 481 s opens a new one; the same limit ends the first run.
  const MapPathFacts joined = facts(day({{"a", 0, 0}, {"b", 0, 480}}));
  EXPECT_EQ(joined.burstCount, 1);
  EXPECT_EQ(joined.firstBurstCount, 2);
  const MapPathFacts split = facts(day({{"a", 0, 0}, {"b", 0, 481}}));
  EXPECT_EQ(split.burstCount, 2);
  EXPECT_EQ(split.firstBurstCount, 1);
  EXPECT_FALSE(split.gapText);

  // A single dated photo: duration 0, one minute, two a minute.
  const MapPathBurst& single = split.bursts[0];
  EXPECT_EQ(single.minutesText, t("1 分钟"));
  EXPECT_EQ(single.perMinute, 2);
  EXPECT_EQ(single.timeRange, t("08:00"));

  // 30 photos, first and last 600 s apart: 3 a minute.
  std::vector<P> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back({QString::number(100 + i), 0, i * 600.0 / 29, QStringLiteral("风光")});
  const MapPathFacts dense = facts(day(thirty));
  ASSERT_EQ(dense.burstCount, 1);
  EXPECT_EQ(dense.bursts[0].perMinute, 3);
  EXPECT_EQ(dense.bursts[0].timeRange, t("08:00–08:10"));
  EXPECT_EQ(dense.bursts[0].topCategory, t("风光"));
  EXPECT_EQ(dense.bursts[0].minutesText, t("10 分钟"));

  // All undated: one burst of the first photo only.
  const MapPathFacts undated = facts(day({{"a", 0, std::nullopt}, {"b", 0, std::nullopt}}));
  ASSERT_EQ(undated.burstCount, 1);
  EXPECT_EQ(undated.bursts[0].count, 1);
  EXPECT_EQ(undated.bursts[0].startTime, t("—"));
  EXPECT_EQ(undated.bursts[0].timeRange, t("—"));
  EXPECT_EQ(undated.bursts[0].perMinute, 2);
  EXPECT_EQ(undated.firstBurstCount, 0);
  EXPECT_EQ(undated.burstMinutes, t("1 分钟"));
  EXPECT_FALSE(undated.gapText);

  // Two bursts of the same largest size: both densest, the earlier is the longest.
  const MapPathFacts tie = facts(day({{"a", 0, 0}, {"b", 0, 60}, {"c", 0, 3600}, {"d", 0, 3660}, {"e", 0, 9000}}));
  ASSERT_EQ(tie.burstCount, 3);
  EXPECT_TRUE(tie.bursts[0].isDensest && tie.bursts[1].isDensest && !tie.bursts[2].isDensest);
  ASSERT_TRUE(tie.longestBurst);
  EXPECT_EQ(tie.longestBurst->index, 0);
}

TEST(MapPathFactsRules, PausesAndGaps) {
  // The pause after the first run: 1200 s counts, 1199 s does not.
  const MapPathFacts exact = facts(day({{"a", 0, 0}, {"b", 0, 1200}}));
  EXPECT_EQ(exact.gapSeconds, 1200);
  EXPECT_EQ(exact.gapText, t("20 分钟"));
  const MapPathFacts short_ = facts(day({{"a", 0, 0}, {"b", 0, 1199}}));
  EXPECT_FALSE(short_.gapSeconds);
  EXPECT_FALSE(short_.gapText);

  // Pauses between bursts count the whole minutes of their labels: 10:05:59 to 10:25:01.
  const MapPathFacts labels = facts(day({{"a", 0, 7559}, {"b", 0, 8701}}));
  EXPECT_EQ(labels.longestGapText, t("20 分钟"));
  const MapPathFacts under = facts(day({{"a", 0, 7500}, {"b", 0, 8640}}));  // 10:05:00 to 10:24:00
  EXPECT_FALSE(under.longestGapText);
}

TEST(MapPathFactsRules, Shapes) {
  struct Case {
    std::vector<double> kmNorth;  // the track in order
    double travelled;
    const char* shape;
  };
  const Case cases[] = {
      {{0, 0.1199}, 5, "一处停留"},
      {{0, 0.12, 0.05}, 0.3, "一小片区域里移动"},     // exactly 0.12 km goes on
      {{0, 0.4, 0.2}, 0.5, "一小片区域里移动"},       // net 0.2, d 0.5: not there and back
      {{0, 0.4, 0.25}, 0.55, "一小片区域里移动"},
      {{0, 0.4, 0.25}, 0.7, "原路来回"},
      {{0, 0.4, 0.1}, 0.61, "绕回起点"},
      {{0, 0.4, 0.1}, 0.6, "一小片区域里移动"},       // d of exactly 0.6 km is neither
      {{0, 3}, 3, "向北移动"},
      {{3, 0}, 3, "向南移动"},
  };
  for (const Case& c : cases) {
    std::vector<P> photos;
    for (size_t i = 0; i < c.kmNorth.size(); ++i) photos.push_back({QString::number(i), c.kmNorth[i], i * 60.0});
    EXPECT_EQ(facts(day(photos, c.travelled)).shape, t(c.shape)) << c.shape << " " << c.travelled;
  }
  const MapPathFacts loop = facts(day({{"a", 0, 0}, {"b", 0.4, 60}, {"c", 0.1, 120}}, 0.61));
  EXPECT_EQ(loop.shapeDetail, t("走了约 610 m，起点和终点几乎重合"));
  const MapPathFacts north = facts(day({{"a", 0, 0}, {"b", 3, 60}}, 3.04));
  EXPECT_EQ(north.shapeDetail, t("全程约 3.0 km，活动半径约 3.0 km"));
  EXPECT_EQ(north.distanceShort, t("3.0 km"));
}

TEST(MapPathFactsRules, CompassAndDistance) {
  const struct {
    double degrees;
    const char* word;
  } words[] = {{-10, "北"}, {22.4, "北"}, {22.5, "东北"}, {90, "东"}, {180, "南"}, {-90, "西"}, {337.5, "北"}, {315, "西北"}};
  for (const auto& w : words) EXPECT_EQ(MapPathMath::compass(w.degrees), t(w.word)) << w.degrees;
  EXPECT_EQ(MapPathMath::distanceKm({31, 121}, {31, 121}), 0);
  EXPECT_NEAR(MapPathMath::distanceKm({30, 121}, {31, 121}), 111.2, 0.05);
  EXPECT_NEAR(MapPathMath::bearing({0, 0}, {0, 1}), 90, 1e-9);
}

TEST(MapPathFactsRules, WaypointsAndHeadlines) {
  // A, A, B, A: three waypoints; the first keeps the first stop's own fields.
  MapDay d = withStops(day({{"p0", 0, 0}, {"p1", 0, 600}, {"p2", 0, 1200}, {"p3", 0, 1800}}),
                       {{{0}, 0, 5, QStringLiteral("城市")}, {{1}, 10, 15, QStringLiteral("风光")}, {{2}, 20, 25}, {{3}, 30, 31}});
  const MapPathFacts aaba = facts(d, {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")},
                                  {{"街道", "咖啡"}, {"人群", "咖啡"}});
  ASSERT_EQ(aaba.waypoints.size(), 3u);
  EXPECT_EQ(aaba.waypoints[0].id, t("0-A"));
  EXPECT_EQ(aaba.waypoints[0].scene, t("城市"));
  EXPECT_EQ(aaba.waypoints[0].timeRange, t("08:00–08:05"));
  EXPECT_EQ(aaba.waypoints[0].tags, (QStringList{"人群", "咖啡", "街道"}));
  EXPECT_EQ(aaba.waypoints[0].dwellSeconds, 600);
  EXPECT_EQ(aaba.waypoints[2].id, t("3-A"));
  EXPECT_EQ(aaba.routePlaces, (QStringList{"A", "B", "A"}));
  EXPECT_EQ(aaba.headline, t("A的一天"));
  EXPECT_EQ(aaba.subline, t("A → B → A"));
  EXPECT_EQ(aaba.stops[1].gapBefore, 300);
  EXPECT_FALSE(aaba.stops[0].gapBefore);
  EXPECT_TRUE(aaba.stops[3].isLast);

  // No names anywhere and a blank day place: all stops merge into one unnamed waypoint.
  const MapPathFacts unnamed = facts(d, {}, {}, QStringLiteral("  未知 "));
  EXPECT_EQ(unnamed.place, t("地点未识别"));
  ASSERT_EQ(unnamed.waypoints.size(), 1u);
  EXPECT_EQ(unnamed.waypoints[0].count, 4);
  EXPECT_EQ(unnamed.waypoints[0].dwellSeconds, 16 * 60);
  EXPECT_EQ(unnamed.headline, t("地点未识别"));  // one key waypoint without tags
  EXPECT_EQ(unnamed.subline, t("城市"));

  // One waypoint with tags: its short place and scene line (merged stops sort their tags).
  const MapPathFacts tagged = facts(d, {QStringLiteral("外滩 · 黄浦区")}, {{"夜色", "灯火", "人群"}});
  EXPECT_EQ(tagged.headline, t("外滩 · 人群、夜色"));

  // Different first and last key places, and short places cut at 14 characters.
  const MapPathFacts ab = facts(d, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                    QStringLiteral("一二三四五六七八九十一二三四五 · 区")});
  EXPECT_EQ(ab.headline, t("甲到一二三四五六七八九十一二三四"));
  EXPECT_EQ(ab.startPlace, t("甲"));
}

TEST(MapPathFactsRules, KeyWaypoints) {
  const auto waypoints = [](const std::vector<std::pair<double, qint64>>& dwellAndCount) {
    std::vector<MapPathWaypoint> list;
    for (size_t i = 0; i < dwellAndCount.size(); ++i) {
      MapPathWaypoint w;
      w.id = QString::number(i);
      w.dwellSeconds = dwellAndCount[i].first;
      w.count = dwellAndCount[i].second;
      list.push_back(w);
    }
    return list;
  };
  EXPECT_EQ(MapPathFacts::keyWaypointIDs(waypoints({{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}})).size(), 5);
  // Six: first, last and the three best middle ones.
  EXPECT_EQ(MapPathFacts::keyWaypointIDs(waypoints({{0, 1}, {100, 1}, {0, 1}, {50, 4}, {300, 2}, {0, 1}})),
            (QSet<QString>{"0", "1", "3", "4", "5"}));
  // Equal scores for the last place: the earlier one wins.
  EXPECT_EQ(MapPathFacts::keyWaypointIDs(waypoints({{0, 1}, {60, 2}, {60, 2}, {10, 1}, {10, 1}, {60, 2}, {0, 1}})),
            (QSet<QString>{"0", "1", "2", "5", "6"}));
}

TEST(MapPathFactsRules, Texts) {
  EXPECT_EQ(MapPathFacts::shortPlace(QStringLiteral("一二三四五六七八九十一二三四五六七八九十")), t("一二三四五六七八九十一二三四"));
  EXPECT_EQ(MapPathFacts::shortPlace(QString()), QString());
  EXPECT_EQ(MapPathFacts::shortPlace(QStringLiteral(" · 黄浦")), QString());
  EXPECT_EQ(MapPathFacts::shortPlace(QStringLiteral("外滩 · 黄浦 · 上海")), t("外滩"));
  EXPECT_EQ(MapPathFacts::cleanPlace(QStringLiteral("  未知  ")), std::nullopt);
  const struct {
    const char* in;
    const char* out;
  } phrases[] = {{"风光与自然", "开阔的风景"}, {"交通与建筑", "街巷和建筑"}, {"人像", "街巷与人群"},
                 {"静物与美食", "餐桌和安静的角落"}, {"植物与花园", "花园和树影"}, {"交通", "车站和街道"},
                 {"海边", "海边"},           {"", ""}};
  for (const auto& p : phrases) EXPECT_EQ(MapPathFacts::scenePhrase(t(p.in)), t(p.out)) << p.in;
  EXPECT_EQ(MapPathFacts::weekdayText(std::nullopt), QString());
}

}  // namespace
