/*
 * Checks how a day is turned into light shares, camera counts, a rhythm line, weighted themes and
 * a short list of highlights. Most days are built with times in seconds after 08:00, given stops
 * by withStops where a test needs them, and run through analyze(), which derives the path facts
 * from the same places and tags. Places and tags are matched to stops by index, so the order of
 * the stops matters to the expected results. Results are compared as lists of names or short
 * texts, which checks their order as well as their content.
 */
#include "map/MapAIDayAnalysis.h"

#include "MapCurationTestDays.h"

#include <gtest/gtest.h>

namespace {

using curationtest::day;
using curationtest::S;
using curationtest::withStops;
using maptest::P;

// Seconds after 08:00 of a local wall time that day.
double clock(int hour, int minute) { return (hour - 8) * 3600.0 + minute * 60.0; }

// Hands the same places and tags to the path facts and to the analysis, so the two cannot
// disagree. Either list may be shorter than the list of stops; the default is empty.
MapAIDayAnalysis analyze(const MapDay& d, std::vector<std::optional<QString>> places = {},
                         std::vector<QStringList> tags = {}) {
  return MapAIDayAnalysis::analyze(d, MapPathFacts::make(d, std::nullopt, places, tags), places, tags);
}

// Keeps the order of the list, so comparisons also check that highlights come back in time order
// and not by score.
QStringList highlightNames(const std::vector<MapAIHighlight>& list) {
  QStringList names;
  for (const auto& h : list) names << h.photo.fileName;
  return names;
}

// The cases sit on both sides of each limit, as 7:59 and 8:00 do. BlueNight runs across midnight,
// from 19:00 to 4:59, so both ends of the day belong to it.
TEST(MapLightPeriodTest, ClassifyBoundaries) {
  const struct {
    int hour, minute;
    MapLightPeriod period;
  } cases[] = {{4, 59, MapLightPeriod::BlueNight}, {5, 0, MapLightPeriod::Dawn},      {7, 59, MapLightPeriod::Dawn},
               {8, 0, MapLightPeriod::Daylight},   {15, 59, MapLightPeriod::Daylight}, {16, 0, MapLightPeriod::Golden},
               {18, 59, MapLightPeriod::Golden},   {19, 0, MapLightPeriod::BlueNight}, {0, 0, MapLightPeriod::BlueNight}};
  for (const auto& c : cases) {
    // Hours before 8 give negative seconds: 0:00 is -28800, midnight of the same date and not of
    // the next.
    EXPECT_EQ(MapLight::classify(maptest::at(clock(c.hour, c.minute))), c.period) << c.hour << ":" << c.minute;
  }
  // A photo without a time counts as daylight, which is why a day of undated photos is 100%
  // daylight further down.
  EXPECT_EQ(MapLight::classify(std::nullopt), MapLightPeriod::Daylight);
  EXPECT_EQ(MapLight::fromRawValue(QStringLiteral("blueNight")), MapLightPeriod::BlueNight);
  EXPECT_FALSE(MapLight::fromRawValue(QStringLiteral("night")));
  EXPECT_EQ(MapLight::title(MapLightPeriod::Golden), t("黄金时刻"));
}

TEST(MapLightPeriodTest, BreakdownHeadlines) {
  const auto light = [](const std::vector<std::pair<MapLightPeriod, int>>& counts) {
    MapLightBreakdown b;
    for (const auto& [period, n] : counts) {
      for (int i = 0; i < n; ++i) b.add(period);
      // add() does not touch total, and the ratios divide by it: one golden photo gives a ratio of
      // 1 because total is 1 here.
      b.total += n;
    }
    return b;
  };
  const MapLightBreakdown empty;
  EXPECT_EQ(empty.summaryHeadline(), t("暂无光影时段数据"));
  // With all counts equal at zero the first period, Dawn, wins, and the ratios are 0 instead of a
  // division by zero.
  EXPECT_EQ(empty.dominant(), MapLightPeriod::Dawn);
  EXPECT_EQ(empty.goldenRatio(), 0);
  EXPECT_EQ(empty.nightRatio(), 0);

  const MapLightBreakdown oneGolden = light({{MapLightPeriod::Golden, 1}});
  EXPECT_EQ(oneGolden.summaryHeadline(), t("黄金时刻光影主导（100%）"));
  EXPECT_EQ(oneGolden.goldenRatio(), 1);
  // The headline does not simply name the largest share: golden light leads with 2 of 8 although
  // daylight has 6, and night leads below with 3 of 10.
  EXPECT_EQ(light({{MapLightPeriod::Golden, 2}, {MapLightPeriod::Daylight, 6}}).summaryHeadline(),
            t("黄金时刻占比 25% · 光影层次丰富"));
  EXPECT_EQ(light({{MapLightPeriod::BlueNight, 3}, {MapLightPeriod::Daylight, 7}}).summaryHeadline(),
            t("蓝调与夜色主导（30%）"));
  // On a tie the earlier period wins, as with the empty breakdown.
  EXPECT_EQ(light({{MapLightPeriod::Dawn, 1}, {MapLightPeriod::Golden, 1}}).dominant(), MapLightPeriod::Dawn);
  // 1 of 3 is 33%; 2 of 3 rounds to 67%.
  EXPECT_EQ(light({{MapLightPeriod::Dawn, 1}, {MapLightPeriod::Daylight, 2}}).summaryHeadline(), t("日间光影主导（67%）"));
}

TEST(MapDayAnalysisTest, LightCamerasAndRhythm) {
  const MapAIDayAnalysis undated = analyze(day({{"a", 0, std::nullopt}, {"b", 0, std::nullopt}}));
  EXPECT_EQ(undated.light.dominant(), MapLightPeriod::Daylight);
  EXPECT_EQ(undated.light.summaryHeadline(), t("日间光影主导（100%）"));
  EXPECT_TRUE(undated.cameras.empty());

  const MapAIDayAnalysis empty = analyze(day({}));
  EXPECT_EQ(empty.light.total, 0);
  EXPECT_TRUE(empty.highlights.empty() && empty.visionThemes.empty() && empty.cameras.empty());
  // Missing start and end times are each shown as a dash, and the missing span falls into the text
  // for less than a minute.
  EXPECT_EQ(empty.rhythmLine, t("—–— · 跨度 不到 1 分钟"));

  MapDay d = day({{"a", 0, 0}, {"b", 0, 60}, {"c", 0, 120}, {"d", 0, 180}, {"e", 0, 3600}});
  d.photos[0].cameraModel = QStringLiteral("Sony A7");
  // The spaces around the name are trimmed, so this photo and the one at index 3 count as one
  // camera. "Unknown" is not counted, which leaves two cameras with two photos each.
  d.photos[1].cameraModel = QStringLiteral(" Fuji X100 ");
  d.photos[2].cameraModel = QStringLiteral("Sony A7");
  d.photos[3].cameraModel = QStringLiteral("Fuji X100");
  d.photos[4].cameraModel = QStringLiteral("Unknown");
  const MapAIDayAnalysis four = analyze(d);
  ASSERT_EQ(four.cameras.size(), 2u);
  EXPECT_EQ(four.cameras[0], std::make_pair(t("Fuji X100"), qint64{2}));  // equal counts: by label
  // Four photos within three minutes form the peak. The fifth, at 3600 s, lies outside it but
  // stretches the span to one hour.
  EXPECT_EQ(four.rhythmLine, t("快门高峰 08:00–08:03（4 张）· 跨度 1 小时"));
  const MapAIDayAnalysis three = analyze(day({{"a", 0, 0}, {"b", 0, 60}, {"c", 0, 120}}));
  // Three photos do not make a peak, so the line gives the plain time range instead.
  EXPECT_EQ(three.rhythmLine, t("08:00–08:02 · 跨度 2 分钟"));
}

TEST(MapDayAnalysisTest, Themes) {
  std::vector<P> photos;
  // The fifteen photos for the first stop have no category, so the categories counted below come
  // from n1, n2 and n3 alone.
  for (int i = 0; i < 15; ++i) photos.push_back({QString("s%1").arg(i, 2, 10, QChar('0')), 0, i * 60.0});
  photos.push_back({"n1", 0, 2000, QStringLiteral("夜景与微光")});
  photos.push_back({"n2", 0, 2100, QStringLiteral("城市与建筑")});
  photos.push_back({"n3", 0, 2200, QStringLiteral("海边的小猫咪呀")});
  std::vector<size_t> all(15);
  for (size_t i = 0; i < 15; ++i) all[i] = i;
  // Three cases in one day: a large stop, an empty one, and one with n1 alone. n2 and n3 belong to
  // no stop, yet their categories still count.
  MapDay d = withStops(day(photos), {{all, 0, 14}, {{}, 20, 21}, {{15}, 30, 31}});
  d.stops[1].bestPhoto.reset();  // a stop without photos and without a best one
  const MapAIDayAnalysis a = analyze(d, {}, {{"街巷漫步", "咖啡甜点", "桥梁", "天际线", "游乐园"}, {"孤零零"}});
  QStringList tags;
  for (const auto& th : a.visionThemes) tags << QStringLiteral("%1=%2").arg(th.tag).arg(th.weight);
  // 15 photos: s = 5, so weights 24, 18, 12, 6 and 1 for the fifth tag; "孤零零" has no sample;
  // equal weights in code point order, the eighth ("游乐园") is cut.
  EXPECT_EQ(tags, (QStringList{"街巷漫步=24", "咖啡甜点=18", "桥梁=12", "天际线=6", "城市夜色=1", "城市建筑=1", "海边的小猫咪=1"}));
  // withStops makes the first photo of a stop its best one, and that photo is the sample for the
  // stop's tags.
  EXPECT_EQ(a.visionThemes[0].samplePhoto.fileName, t("s00"));

  // Without stops, themes come from categories alone; their sample is the best-scored photo.
  MapDay cats = day({{"a", 0, 0, QStringLiteral("风光与自然"), 10}, {"b", 0, 60, QStringLiteral("自然"), 30},
                     {"c", 0, 120, QStringLiteral("海边的小猫咪呀")}});
  const MapAIDayAnalysis c = analyze(cats);
  ASSERT_EQ(c.visionThemes.size(), 2u);
  EXPECT_EQ(c.visionThemes[0].tag, t("自然风光"));
  // 风光与自然 and 自然 fall under the same theme, so their two photos add up. The sample is b, with
  // sharpness 30 against 10.
  EXPECT_EQ(c.visionThemes[0].weight, 2);
  EXPECT_EQ(c.visionThemes[0].samplePhoto.fileName, t("b"));
  EXPECT_EQ(c.visionThemes[1].tag, t("海边的小猫咪"));
  EXPECT_TRUE(analyze(day({{"a", 0, 0}})).visionThemes.empty());
}

TEST(MapDayHighlightsTest, Passes) {
  // One photo is the only highlight.
  EXPECT_EQ(highlightNames(analyze(day({{"a", 0, 0}})).highlights), QStringList{"a"});

  // Three photos within 40 s at one stop: only the best.
  MapDay close = withStops(day({{"a", 0, 0, {}, 10}, {"b", 0, 20, {}, 30}, {"c", 0, 40, {}, 20}}), {{{0, 1, 2}, 0, 1}});
  // The list is not filled up with near neighbours: a and c are dropped even though this leaves a
  // single highlight.
  EXPECT_EQ(highlightNames(analyze(close).highlights), QStringList{"b"});

  // Five stops an hour apart: the four best, in time order.
  MapDay five = withStops(day({{"a", 0, 0, {}, 50}, {"b", 0, 3600, {}, 10}, {"c", 0, 7200, {}, 40},
                               {"d", 0, 10800, {}, 30}, {"e", 0, 14400, {}, 20}}),
                          {{{0}, 0, 1}, {{1}, 60, 61}, {{2}, 120, 121}, {{3}, 180, 181}, {{4}, 240, 241}});
  // The photo left out is b, the least sharp with 10; the order of the rest follows the clock, not
  // the scores 50, 40, 30, 20.
  EXPECT_EQ(highlightNames(analyze(five).highlights), (QStringList{"a", "c", "d", "e"}));

  // Six photos at one stop ten minutes apart: the best, then the next three by score.
  std::vector<P> six;
  for (int i = 0; i < 6; ++i) six.push_back({QString("p%1").arg(i), 0, i * 600.0, {}, 10.0 + i});
  const MapDay oneStop = withStops(day(six), {{{0, 1, 2, 3, 4, 5}, 0, 50}});
  // Scores rise from p0 to p5, so p5 is picked first, then p4, p3 and p2. Ten minutes between
  // photos is enough for them not to exclude each other.
  EXPECT_EQ(highlightNames(analyze(oneStop).highlights), (QStringList{"p2", "p3", "p4", "p5"}));

  // Undated photos never collide and come first.
  const MapDay undated = day({{"a", 0, 0, {}, 5}, {"u", 0, std::nullopt, {}, 90}, {"v", 0, std::nullopt, {}, 80}});
  EXPECT_EQ(highlightNames(analyze(undated).highlights), (QStringList{"u", "v", "a"}));
}

TEST(MapDayHighlightsTest, ScoresReasonsAndPlaces) {
  MapDay d = day({{"golden", 0, clock(17, 30), {}, 22},  // as sharp as the sharpest
                  {"sharp", 0, clock(10, 0), {}, 20},
                  {"peak", 0, clock(11, 0), {}, 22},
                  {"big", 0, clock(12, 0), {}, 1, 6000, 4000},
                  {"tagged", 0, clock(13, 0), {}, 1},
                  {"plain", 0, clock(14, 0), {}, 1}});
  // Stop i holds photo i, so places and tags below can be read by photo index. Minute 570 after
  // 08:00 is the 17:30 of the golden photo.
  d = withStops(d, {{{0}, 570, 571}, {{1}, 120, 121}, {{2}, 180, 181}, {{3}, 240, 241}, {{4}, 300, 301}, {{5}, 360, 361}});
  // Being the day's best photo raises the score of "plain" but does not change its reason.
  d.bestPhoto = d.photos[5];
  const auto highlights = MapAIDayAnalysis::pickHighlights(
      d, {QStringLiteral("外滩 · 黄浦"), std::nullopt, QStringLiteral("一二三四五六七八九十十一"), {}, {}, {}},
      {{}, {}, {}, {}, {"街巷漫步"}}, 6);
  QStringList reasons;
  for (const auto& h : highlights) reasons << h.photo.fileName + "=" + h.reason;
  // Golden light comes before sharpness as a reason, since "golden" is as sharp as "peak". A
  // sharpness of 20 against the top 22 still counts as outstanding. "big" has 6000 × 4000 pixels,
  // 24 million, and is otherwise not sharp.
  EXPECT_EQ(reasons, (QStringList{"sharp=锐度出众", "peak=锐度出众", "big=高分辨定格", "tagged=街巷漫步", "plain=光影精选",
                                  "golden=黄金时刻"}));
  EXPECT_EQ(highlights[5].placeLabel, t("外滩"));
  // Cut to ten characters, while 外滩 above loses the part after " · ".
  EXPECT_EQ(highlights[1].placeLabel, t("一二三四五六七八九十"));
  EXPECT_FALSE(highlights[0].placeLabel);
  // pickScore + light bonus + 5 for tags + 14 for the day's best photo.
  EXPECT_DOUBLE_EQ(highlights[3].score, d.photos[4].pickScore + 2 + 5);
  EXPECT_DOUBLE_EQ(highlights[4].score, d.photos[5].pickScore + 2 + 14);
}

}  // namespace
