/*
 * Pins down, character by character, the texts the curation engine writes for a day: titles,
 * bodies, engine labels and the fact list for a prompt. Small builders make the three inputs (day,
 * path facts, analysis) by hand and independently, so a test can set a camera, a light period or a
 * number of stops without running the analysis. The tests then take inputs away and check which
 * sentence changes or disappears. Because whole strings are compared, a changed word or
 * punctuation mark in a tested template fails here.
 */
#include "map/MapAICurationEngine.h"

#include "MapCurationTestDays.h"

#include <gtest/gtest.h>

namespace {

using curationtest::day;
using maptest::P;

// The id is the same text as the place, so two waypoints of one name also share an id. The time
// range is constant, which is why the numbered prompt lines in PromptFacts carry the same hours.
MapPathWaypoint waypoint(const char* place, bool key, double dwell = 0, qint64 count = 1, QStringList tags = {},
                         const char* scene = "城市") {
  MapPathWaypoint w;
  w.place = t(place);
  w.id = w.place;
  w.isKey = key;
  w.dwellSeconds = dwell;
  w.count = count;
  w.tags = tags;
  w.scene = t(scene);
  w.timeRange = QStringLiteral("09:00–09:30");
  return w;
}

// Everything but the waypoints is constant and need not agree with them: with no waypoints the
// day's place is still 外滩, the distance 3.2 km and the hours 08:00 to 18:30. The texts take these
// values from here, not from the photo times.
MapPathFacts memory(std::vector<MapPathWaypoint> waypoints) {
  MapPathFacts m;
  m.dateLabel = QStringLiteral("2024.05.01");
  m.weekday = t("星期三");
  m.startTime = QStringLiteral("08:00");
  m.endTime = QStringLiteral("18:30");
  m.spanText = t("10 小时 30 分");
  m.headline = t("外滩到武康路");
  m.distanceText = QStringLiteral("3.2 km");
  m.shape = t("向西南移动");
  m.place = t("外滩");
  m.waypoints = std::move(waypoints);
  return m;
}

// A day of n photos (daylight unless said), a camera on all of them.
struct Scene {
  MapDay day;
  MapAIDayAnalysis analysis;
};

// Fills in the analysis directly instead of computing it from the day. Highlights and stops are
// given as numbers because the texts under test state only how many there are.
Scene scene(int photos, MapLightPeriod light, std::vector<const char*> themes, std::optional<QString> camera,
            int highlights = 4, int stops = 4) {
  Scene s;
  std::vector<P> list;
  for (int i = 0; i < photos; ++i) list.push_back({QString::number(i), 0, i * 60.0});
  s.day = day(list);
  // Default-constructed stops are enough: the critique prints their number (4 段停留), while place
  // names come from the waypoints.
  s.day.stops.resize(static_cast<size_t>(stops));
  for (int i = 0; i < photos; ++i) s.analysis.light.add(light);
  // add() leaves total alone, so it must be set to match. Headline percentages are shares of
  // total: 20 daylight photos of 20 give 100%.
  s.analysis.light.total = photos;
  // A day without photos has no photos[0] to copy, so a default point serves as the sample.
  for (const char* th : themes) s.analysis.visionThemes.push_back({t(th), 1, s.day.photos.empty() ? MapPhotoPoint() : s.day.photos[0]});
  if (camera) s.analysis.cameras.push_back({*camera, photos});
  for (int i = 0; i < highlights; ++i) s.analysis.highlights.push_back({});
  s.analysis.rhythmLine = t("快门高峰 10:00–10:12（5 张）· 跨度 10 小时 30 分");
  return s;
}

// Start, end and longest stay are three different places, so a text that mixes them up fails: 外滩
// comes first, 武康路 last, and 豫园 has the longest dwell with 1800 s. The expected texts show the
// first name without the part after " · ".
const std::vector<MapPathWaypoint> kRoute{waypoint("外滩 · 黄浦区", true, 600, 5), waypoint("豫园", true, 1800, 10),
                                          waypoint("新天地", true, 300, 2), waypoint("武康路", true, 900, 3)};

TEST(MapCurationEngineTest, JournalVariantsAndSentences) {
  const Scene s = scene(20, MapLightPeriod::Daylight, {"街巷漫步", "建筑几何"}, QStringLiteral("Sony A7 IV"));
  const MapPathFacts m = memory(kRoute);
  const MapTripNarrative v0 = MapAICurationEngine::synthesizeNarrative(s.day, m, s.analysis, MapAINarrativeStyle::Journal, 0);
  EXPECT_EQ(v0.title, t("从外滩到武康路"));
  // The three sentences draw on different inputs: waypoints and distance, then the longest stay
  // with the themes, then camera, photo count and highlight count.
  EXPECT_EQ(v0.body, t("从外滩出发，途经豫园、新天地，最后在武康路收尾，一路走过约 3.2 km。"
                       "在豫园驻足最久，镜头反复停留在街巷漫步、建筑几何这些细碎的瞬间里。"
                       "带着 Sony A7 IV 记录下这一天的 20 次快门，挑出 4 张高光瞬间值得重温。"));
  EXPECT_EQ(v0.engineLabel, t("本机 · 本地策展"));
  EXPECT_FALSE(v0.signature);
  const auto title = [&](qint64 variant) {
    return MapAICurationEngine::synthesizeNarrative(s.day, m, s.analysis, MapAINarrativeStyle::Journal, variant).title;
  };
  // The variant picks one of three title patterns modulo 3, so 3 gives the title of 0 again and 4
  // that of 1.
  EXPECT_EQ(title(1), t("外滩至武康路漫行"));
  EXPECT_EQ(title(2), t("外滩 → 武康路"));
  EXPECT_EQ(title(3), title(0));
  EXPECT_EQ(title(4), title(1));

  // Golden light and a night day change the second sentence; no camera drops the third.
  const Scene golden = scene(8, MapLightPeriod::Golden, {}, std::nullopt);
  // With two waypoints nothing lies between the ends, so the 途经 clause vanishes. 外滩 is the longest
  // stay with 600 s against 60 s.
  const MapPathFacts two = memory({waypoint("外滩", true, 600), waypoint("武康路", true, 60)});
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(golden.day, two, golden.analysis, MapAINarrativeStyle::Journal, 0).body,
            t("从外滩出发，最后在武康路收尾，一路走过约 3.2 km。在外滩停留得最久，趁着柔和的黄金时刻光影，留住了街巷和建筑的层次。"));
  // A theme is inserted as it stands, even where it echoes the words around it. The golden case
  // above has no theme and reads 街巷和建筑 instead.
  const Scene night = scene(8, MapLightPeriod::BlueNight, {"灯火夜色"}, std::nullopt);
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(night.day, two, night.analysis, MapAINarrativeStyle::Journal, 0).body,
            t("从外滩出发，最后在武康路收尾，一路走过约 3.2 km。脚步在外滩慢了下来，夜色与灯火把灯火夜色衬出安静的轮廓。"));
}

TEST(MapCurationEngineTest, OnePlaceDays) {
  // A walk that ends where it began is one place, whatever lies between; middle names equal to
  // the ends never appear.
  const Scene s = scene(3, MapLightPeriod::Daylight, {}, std::nullopt);
  // The longest dwell, 600 s, sits on the second waypoint, which has the same name as both ends.
  // 豫园 is a key waypoint too, yet its name must not show.
  const MapPathFacts loop = memory({waypoint("外滩", true, 60), waypoint("外滩", true, 600), waypoint("豫园", true),
                                    waypoint("外滩", true)});
  // One-place days have their own title patterns, and their first sentence gives the hours of the
  // day instead of the 3.2 km.
  const auto journal = MapAICurationEngine::synthesizeNarrative(s.day, loop, s.analysis, MapAINarrativeStyle::Journal, 1);
  EXPECT_EQ(journal.title, t("外滩光影手记"));
  EXPECT_EQ(journal.body, t("这一天主要在外滩附近慢慢走过，从 08:00 一直延续到 18:30。在外滩驻足最久，镜头反复停留在街巷和建筑这些细碎的瞬间里。"));
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(s.day, loop, s.analysis, MapAINarrativeStyle::Journal, 2).title,
            t("外滩慢行记录"));

  // No waypoints: the day's place, cut to 12, is start, end and longest stop; the scene comes
  // from the best photo's category, or "沿途光影".
  MapPathFacts none = memory({});
  none.place = t("上海市黄浦区外滩风景区一带的地方");
  none.bestCategory = t("风光与自然");
  const auto plain = MapAICurationEngine::synthesizeNarrative(s.day, none, s.analysis, MapAINarrativeStyle::Journal, 0);
  // The twelfth character of the place is 一, so the cut falls inside 一带. The same shortened name
  // fills the title and both sentences of the body.
  EXPECT_EQ(plain.title, t("上海市黄浦区外滩风景区一的一天"));
  EXPECT_EQ(plain.body, t("这一天主要在上海市黄浦区外滩风景区一附近慢慢走过，从 08:00 一直延续到 18:30。"
                          "在上海市黄浦区外滩风景区一驻足最久，镜头反复停留在开阔的风景这些细碎的瞬间里。"));
  none.bestCategory.reset();
  EXPECT_TRUE(MapAICurationEngine::synthesizeNarrative(s.day, none, s.analysis, MapAINarrativeStyle::Critique, 0)
                  .body.contains(t("聚焦在沿途光影。")));

  // One key waypoint among several: all of them form the place list.
  const MapPathFacts oneKey = memory({waypoint("外滩", true), waypoint("豫园", false, 900), waypoint("武康路", false)});
  // If the list kept key waypoints alone, 外滩 would be the only place left and the title would be
  // the one-place form 外滩的一天.
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(s.day, oneKey, s.analysis, MapAINarrativeStyle::Journal, 0).title,
            t("从外滩到武康路"));

  // A long title is cut to 22 characters.
  const MapPathFacts longNames = memory({waypoint("一二三四五六七八九十一二三四", true), waypoint("甲乙丙丁戊己庚辛壬癸子丑寅卯", true)});
  // 从, the first name of 14 characters and 到 use up 16 of the 22, which leaves 6 for the second
  // name. The first name stays whole: the cut to 12 seen for the day's place does not touch it.
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(s.day, longNames, s.analysis, MapAINarrativeStyle::Journal, 0).title,
            t("从一二三四五六七八九十一二三四到甲乙丙丁戊己"));
}

TEST(MapCurationEngineTest, Critique) {
  // Four themes go in and three are named; 天际线 is left out.
  Scene s = scene(20, MapLightPeriod::Daylight, {"街巷漫步", "建筑几何", "桥梁", "天际线"}, QStringLiteral("Sony A7 IV"));
  MapPathFacts m = memory(kRoute);
  MapPathBurst burst;
  burst.count = 5;
  burst.timeRange = QStringLiteral("10:00–10:12");
  m.longestBurst = burst;
  // 7200 s after 08:00 is the 10:00 in the text. The sharpness 87.9 is printed as 87, so its
  // fraction is dropped, not rounded.
  s.day.bestPhoto = maptest::point({"best", 0, 7200, {}, 87.9});
  const auto critique = MapAICurationEngine::synthesizeNarrative(s.day, m, s.analysis, MapAINarrativeStyle::Critique, 7);
  EXPECT_EQ(critique.title, t("豫园 · 摄影复盘"));
  EXPECT_EQ(critique.body, t("当日共拍摄 20 张（4 段停留，全程 3.2 km），日间光影主导（100%）。"
                             "出片最集中的窗口在 10:00–10:12（连续 5 张），核心题材围绕街巷漫步、建筑几何、桥梁展开。"
                             "主图落于 10:00（锐度指数 87），主力机身为 Sony A7 IV；已按机位分布精选 4 张代表作供快速定稿。"));
  EXPECT_EQ(critique.engineLabel, t("本机 · 摄影复盘"));

  // A burst of 3, a best photo without sharpness, no camera.
  m.longestBurst->count = 3;
  s.day.bestPhoto->sharpnessScore.reset();
  s.analysis.cameras.clear();
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(s.day, m, s.analysis, MapAINarrativeStyle::Critique, 0).body,
            t("当日共拍摄 20 张（4 段停留，全程 3.2 km），日间光影主导（100%）。"
              "拍摄节奏从容均匀，核心视觉题材聚焦在街巷漫步、建筑几何、桥梁。"
              "主图落于 10:00（综合画质居首）；已按机位分布精选 4 张代表作供快速定稿。"));
  // Without a best photo: two sentences.
  s.day.bestPhoto.reset();
  // Each sentence ends in one full stop, so counting them counts sentences. The third goes as a
  // whole, taking the number of highlights with it.
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(s.day, m, s.analysis, MapAINarrativeStyle::Critique, 0).body.count(t("。")), 2);
}

TEST(MapCurationEngineTest, Social) {
  const Scene s = scene(20, MapLightPeriod::Daylight, {"街巷漫步", "建筑几何", "桥梁"}, QStringLiteral("Sony A7 IV"));
  const auto social = MapAICurationEngine::synthesizeNarrative(s.day, memory(kRoute), s.analysis, MapAINarrativeStyle::Social, 0);
  EXPECT_EQ(social.title, t("外滩 → 武康路｜一日光影录"));
  // The sentence names all three themes, but only the first two become hashtags. With the place
  // and 扫街旅拍 that makes four tags, and the camera is not among them.
  EXPECT_EQ(social.body, t("从外滩走到武康路，全程 3.2 km，沿途把街巷漫步、建筑几何、桥梁一一收进相册。"
                           "翻回这 20 张照片，当时站在豫园的风和光好像又回来了。\n#外滩 #街巷漫步 #建筑几何 #扫街旅拍"));
  EXPECT_EQ(social.engineLabel, t("本机 · 社交配文"));

  // One place at night, no themes, a two-word camera: start, night tag, camera's first word.
  const Scene night = scene(6, MapLightPeriod::BlueNight, {}, QStringLiteral("Leica Q3"));
  const MapPathFacts here = memory({waypoint("外滩", true, 60)});
  const auto evening = MapAICurationEngine::synthesizeNarrative(night.day, here, night.analysis, MapAINarrativeStyle::Social, 0);
  // The title of a one-place day follows the light. In the tags below, 城市夜景 takes the place of
  // 扫街旅拍.
  EXPECT_EQ(evening.title, t("外滩｜在蓝调与夜色里走了一段很安静的路"));
  EXPECT_EQ(evening.body, t("在外滩漫无目的地走了一天，镜头里装满了街巷和建筑。翻回这 6 张照片，当时站在外滩的风和光好像又回来了。\n"
                            "#外滩 #城市夜景 #Leica"));

  // Golden share, an unknown start; a day without photos speaks of 0 photos.
  const Scene golden = scene(4, MapLightPeriod::Golden, {}, std::nullopt);
  const MapPathFacts unknown = memory({waypoint("地点未识别", true)});
  // The name for an unrecognised place still stands in the sentence but gives no hashtag, so 扫街旅拍
  // is left alone. The golden light also replaces the sentence that counts the photos.
  EXPECT_EQ(MapAICurationEngine::synthesizeNarrative(golden.day, unknown, golden.analysis, MapAINarrativeStyle::Social, 0).body,
            t("在地点未识别漫无目的地走了一天，镜头里装满了街巷和建筑。最喜欢黄昏前那几张，光线刚好落在画面最舒服的位置。\n#扫街旅拍"));
  const Scene empty = scene(0, MapLightPeriod::Daylight, {}, std::nullopt, 0, 0);
  const auto nothing = MapAICurationEngine::synthesizeNarrative(empty.day, memory({}), empty.analysis, MapAINarrativeStyle::Social, 0);
  // With zero photos the Daylight argument adds nothing, and an empty breakdown has Dawn as its
  // dominant period, hence the title about first morning light.
  EXPECT_EQ(nothing.title, t("外滩｜把清晨的第一缕光装进取景框"));
  EXPECT_EQ(nothing.body, t("在外滩漫无目的地走了一天，镜头里装满了沿途光影。翻回这 0 张照片，当时站在外滩的风和光好像又回来了。\n#外滩 #扫街旅拍"));
  // An empty day's journal takes the last light sentence.
  EXPECT_TRUE(MapAICurationEngine::synthesizeNarrative(empty.day, memory({}), empty.analysis, MapAINarrativeStyle::Journal, 0)
                  .body.contains(t("驻足最久")));
}

TEST(MapCurationEngineTest, PromptFacts) {
  Scene s = scene(20, MapLightPeriod::Daylight, {"街巷漫步", "建筑几何", "桥梁", "天际线", "游乐园", "公园庭院"},
                  QStringLiteral("Sony A7 IV"));
  // The camera's own count differs from the day's on purpose: the expected camera line prints the
  // 20 photos of the day, not 12.
  s.analysis.cameras[0].second = 12;
  std::vector<MapPathWaypoint> nine;
  for (int i = 0; i < 9; ++i) {
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid throughout the call.
    nine.push_back(waypoint(QString("地点%1").arg(i + 1).toUtf8().constData(), i == 0, 0, 1,
                            i == 0 ? QStringList{"街巷漫步", "咖啡甜点", "桥梁", "天际线"} : QStringList{}));
  }
  const QString facts = MapAICurationEngine::enrichedPromptFacts(s.day, memory(nine), s.analysis, MapAINarrativeStyle::Critique);
  // Shows the limits of the list: six of nine waypoints, three of the first one's four tags, five
  // of six themes. Waypoints without tags get no 画面 part.
  EXPECT_EQ(facts, t("日期：2024.05.01（星期三），时间跨度：08:00–18:30（约 10 小时 30 分）\n"
                     "路线概览：外滩到武康路，全程 3.2 km，路线形态：向西南移动\n"
                     "按时间顺序途经地点（仅可使用以下真实地名，禁止编造）：\n"
                     "1. 地点1（09:00–09:30）｜画面：街巷漫步、咖啡甜点、桥梁\n"
                     "2. 地点2（09:00–09:30）\n3. 地点3（09:00–09:30）\n4. 地点4（09:00–09:30）\n"
                     "5. 地点5（09:00–09:30）\n6. 地点6（09:00–09:30）\n"
                     "光影结构：日间光影主导（100%）\n"
                     "端侧视觉识别高频主题：街巷漫步、建筑几何、桥梁、天际线、游乐园\n"
                     "主力相机：Sony A7 IV（共 20 张）\n"
                     "快门节奏：快门高峰 10:00–10:12（5 张）· 跨度 10 小时 30 分\n"
                     "写作方向：摄影师视角的拍摄复盘，点评当天光影时段把握、主力站点出片集中度、视觉题材与路线节奏。"));
  const Scene bare = scene(0, MapLightPeriod::Daylight, {}, std::nullopt, 0, 0);
  const QString minimal = MapAICurationEngine::enrichedPromptFacts(bare.day, memory({}), bare.analysis, MapAINarrativeStyle::Social);
  // Four line breaks mean five lines: with no themes, cameras or waypoints, their lines are left
  // out rather than printed empty.
  EXPECT_EQ(minimal.count(QLatin1Char('\n')), 4);
  EXPECT_TRUE(minimal.endsWith(t("末尾附 3–4 个精准 #话题 标签。")));
}

TEST(MapCurationEngineTest, Styles) {
  EXPECT_EQ(MapNarrativeStyle::rawValue(MapAINarrativeStyle::Critique), QStringLiteral("critique"));
  EXPECT_EQ(MapNarrativeStyle::fromRawValue(QStringLiteral("social")), MapAINarrativeStyle::Social);
  // Raw values are matched with their case, so the capitalised spelling gives no style.
  EXPECT_FALSE(MapNarrativeStyle::fromRawValue(QStringLiteral("Journal")));
  EXPECT_EQ(MapNarrativeStyle::title(MapAINarrativeStyle::Journal), t("温情游记"));
  EXPECT_EQ(MapNarrativeStyle::icon(MapAINarrativeStyle::Social), QStringLiteral("text.quote"));
}

}  // namespace
