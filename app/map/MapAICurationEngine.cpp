/*
 * Turns the facts and the analysis of one day into Chinese text, either a fact sheet that ends in
 * a writing direction or a finished narrative. For a narrative, the day is first boiled down to
 * one set of places, scene words and counts, and the chosen style then fills its sentence
 * templates from that set. Missing data is handled by fallbacks in the shared step or by leaving a
 * sentence out, so the templates can join strings without further checks. Nothing is stored
 * between calls.
 */
#include "MapAICurationEngine.h"

#include "MapText.h"

#include <QStringList>

namespace MapAICurationEngine {

namespace {

// Compared with the start name when hashtags are built, so that an unrecognised place does not
// become a tag.
const QString kUnknownPlace = QStringLiteral("地点未识别");

QString writingDirection(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal:
      return QStringLiteral("写作方向：温暖克制的旅行日记，重点写地点顺序、光影气氛与画面所见，不要机械罗列参数。");
    case MapAINarrativeStyle::Critique:
      return QStringLiteral(
          "写作方向：摄影师视角的拍摄复盘，点评当天光影时段把握、主力站点出片集中度、视觉题材与路线节奏。");
    case MapAINarrativeStyle::Social:
      return QStringLiteral(
          "写作方向：自然有质感的小红书/朋友圈旅拍配文，节奏明快有画面感，末尾附 3–4 个精准 #话题 标签。");
  }
  return {};
}

// What every style reads of the day.
struct Shared {
  // These point into the waypoints of the MapPathFacts passed in, so a Shared must not outlive
  // that object or a change to its waypoint list.
  std::vector<const MapPathWaypoint*> places;
  QString start;
  QString end;
  QStringList middle;
  QString longest;
  QString scene;
  // Empty when the analysis lists no camera; the templates then drop the words about it.
  std::optional<QString> camera;
  MapLightPeriod dominant = MapLightPeriod::Dawn;
  double goldenShare = 0;
  qint64 photos = 0;
  qint64 stops = 0;
  qint64 highlights = 0;
};

// Gathers what the three templates have in common and settles the fallbacks once, so start, end,
// longest and scene are chosen the same way in every style.
Shared shared(const MapDay& day, const MapPathFacts& memory, const MapAIDayAnalysis& analysis) {
  Shared s;
  std::vector<const MapPathWaypoint*> keyed;
  for (const MapPathWaypoint& w : memory.waypoints) {
    if (w.isKey) keyed.push_back(&w);
  }
  // Key waypoints are used only when there are at least two, enough for a start and an end. With
  // one or none, all waypoints stand in, so a day with one key stop among five still reads as a
  // route.
  if (keyed.size() >= 2) {
    s.places = keyed;
  } else {
    for (const MapPathWaypoint& w : memory.waypoints) s.places.push_back(&w);
  }
  if (s.places.empty()) {
    // Without waypoints the day's own place serves as both start and end, which makes the
    // templates take their one-place wording.
    s.start = s.end = MapText::prefix(memory.place, 12);
  } else {
    s.start = s.places.front()->shortPlace();
    s.end = s.places.back()->shortPlace();
  }
  // Writing the bound as i + 1 < size keeps an empty list from wrapping the unsigned size around.
  // Names equal to the start or end are left out so that a sentence does not pass through the
  // place it leaves from or arrives at.
  for (size_t i = 1; i + 1 < s.places.size(); ++i) {
    const QString name = s.places[i]->shortPlace();
    if (name != s.start && name != s.end) s.middle << name;
  }
  const MapPathWaypoint* longest = nullptr;
  for (const MapPathWaypoint* w : s.places) {
    // A second of dwell counts twice as much as a photo: 600 s with 5 photos gives 1205 and loses
    // to 590 s with 30 photos, which gives 1210. The strict comparison keeps the earlier waypoint
    // on a tie.
    if (!longest || 2 * w->dwellSeconds + static_cast<double>(w->count) >
                        2 * longest->dwellSeconds + static_cast<double>(longest->count)) {
      longest = w;
    }
  }
  s.longest = longest ? longest->shortPlace() : s.start;
  QStringList themes;
  // The scene words come from the first source that has something: up to three themes, the scene
  // of the longest stop, the day's best category, and last a fixed phrase. The templates put them
  // in mid-sentence, so they must not be empty.
  for (size_t i = 0; i < analysis.visionThemes.size() && i < 3; ++i) themes << analysis.visionThemes[i].tag;
  if (!themes.isEmpty()) {
    s.scene = themes.join(QStringLiteral("、"));
  } else if (longest) {
    s.scene = MapPathFacts::scenePhrase(longest->scene);
  } else {
    s.scene = MapPathFacts::scenePhrase(memory.bestCategory.value_or(QString()));
  }
  if (s.scene.isEmpty()) s.scene = QStringLiteral("沿途光影");
  // The analysis sorts cameras by use, so the front one is the most used.
  if (!analysis.cameras.empty()) s.camera = analysis.cameras.front().first;
  s.dominant = analysis.light.dominant();
  s.goldenShare = analysis.light.goldenRatio();
  s.photos = static_cast<qint64>(day.photos.size());
  s.stops = static_cast<qint64>(day.stops.size());
  s.highlights = static_cast<qint64>(analysis.highlights.size());
  return s;
}

QString n(qint64 v) { return QString::number(v); }

// Builds the title from the variant and the body from route, light and camera. The variant must
// not be negative, which synthesizeNarrative sees to.
MapTripNarrative journal(const Shared& s, const MapPathFacts& memory, qint64 variant) {
  // A round trip that starts and ends under the same name counts as one place too, since "from A
  // to A" would read oddly.
  const bool onePlace = s.places.size() < 2 || s.start == s.end;
  // Picks one of three title forms: variants 0, 3 and 6 share the first, 1 and 4 the second, 2 and
  // 5 the third. The body does not depend on it.
  const qint64 turn = variant % 3;
  QString title;
  if (onePlace) {
    title = s.start + (turn == 0 ? QStringLiteral("的一天") : turn == 1 ? QStringLiteral("光影手记") : QStringLiteral("慢行记录"));
  } else if (turn == 0) {
    title = QStringLiteral("从") + s.start + QStringLiteral("到") + s.end;
  } else if (turn == 1) {
    title = s.start + QStringLiteral("至") + s.end + QStringLiteral("漫行");
  } else {
    title = s.start + QStringLiteral(" → ") + s.end;
  }
  QString body;
  if (onePlace) {
    body = QStringLiteral("这一天主要在") + s.start + QStringLiteral("附近慢慢走过，从 ") + memory.startTime +
           QStringLiteral(" 一直延续到 ") + memory.endTime + QStringLiteral("。");
  } else {
    body = QStringLiteral("从") + s.start + QStringLiteral("出发，");
    // At most two places on the way are named, to keep the sentence short however long the route
    // is.
    if (!s.middle.isEmpty()) body += QStringLiteral("途经") + s.middle.mid(0, 2).join(QStringLiteral("、")) + QStringLiteral("，");
    body += QStringLiteral("最后在") + s.end + QStringLiteral("收尾，一路走过约 ") + memory.distanceText + QStringLiteral("。");
  }
  // A golden share of a quarter is enough for this wording even when another period dominates, so
  // the test comes before the one for blue hour and night.
  if (s.dominant == MapLightPeriod::Golden || s.goldenShare >= 0.25) {
    body += QStringLiteral("在") + s.longest + QStringLiteral("停留得最久，趁着柔和的黄金时刻光影，留住了") + s.scene +
            QStringLiteral("的层次。");
  } else if (s.dominant == MapLightPeriod::BlueNight) {
    body += QStringLiteral("脚步在") + s.longest + QStringLiteral("慢了下来，夜色与灯火把") + s.scene +
            QStringLiteral("衬出安静的轮廓。");
  } else {
    body += QStringLiteral("在") + s.longest + QStringLiteral("驻足最久，镜头反复停留在") + s.scene +
            QStringLiteral("这些细碎的瞬间里。");
  }
  if (s.camera) {
    body += QStringLiteral("带着 ") + *s.camera + QStringLiteral(" 记录下这一天的 ") + n(s.photos) +
            QStringLiteral(" 次快门，挑出 ") + n(s.highlights) + QStringLiteral(" 张高光瞬间值得重温。");
  }
  return {MapText::prefix(title, 22), body, std::nullopt, QStringLiteral("本机 · 本地策展")};
}

MapTripNarrative critique(const Shared& s, const MapDay& day, const MapPathFacts& memory,
                          const MapAIDayAnalysis& analysis) {
  const QString title = s.longest + QStringLiteral(" · 摄影复盘");
  QString body = QStringLiteral("当日共拍摄 ") + n(s.photos) + QStringLiteral(" 张（") + n(s.stops) +
                 QStringLiteral(" 段停留，全程 ") + memory.distanceText + QStringLiteral("），") +
                 analysis.light.summaryHeadline() + QStringLiteral("。");
  // The same threshold of four photos decides the rhythm line in MapAIDayAnalysis::analyze, so
  // both texts agree on whether the day had a burst.
  if (memory.longestBurst && memory.longestBurst->count >= 4) {
    body += QStringLiteral("出片最集中的窗口在 ") + memory.longestBurst->timeRange + QStringLiteral("（连续 ") +
            n(memory.longestBurst->count) + QStringLiteral(" 张），核心题材围绕") + s.scene + QStringLiteral("展开。");
  } else {
    body += QStringLiteral("拍摄节奏从容均匀，核心视觉题材聚焦在") + s.scene + QStringLiteral("。");
  }
  // Without a best photo this whole sentence goes, and with it the camera and the number of
  // highlights.
  if (day.bestPhoto) {
    // The cast drops the fraction, so a score of 87.9 is shown as 87.
    const QString sharpness = day.bestPhoto->sharpnessScore
                                  ? QStringLiteral("锐度指数 ") + n(static_cast<qint64>(*day.bestPhoto->sharpnessScore))
                                  : QStringLiteral("综合画质居首");
    const QString camera = s.camera ? QStringLiteral("，主力机身为 ") + *s.camera : QString();
    body += QStringLiteral("主图落于 ") + day.bestPhoto->timeLabel() + QStringLiteral("（") + sharpness +
            QStringLiteral("）") + camera + QStringLiteral("；已按机位分布精选 ") + n(s.highlights) +
            QStringLiteral(" 张代表作供快速定稿。");
  }
  return {MapText::prefix(title, 22), body, std::nullopt, QStringLiteral("本机 · 摄影复盘")};
}

MapTripNarrative social(const Shared& s, const MapPathFacts& memory, const MapAIDayAnalysis& analysis) {
  // Comparing names is enough here: with no waypoints or a single one, start and end were set to
  // the same text.
  const bool onePlace = s.start == s.end;
  QString mood;
  switch (s.dominant) {
    case MapLightPeriod::Dawn: mood = QStringLiteral("把清晨的第一缕光装进取景框"); break;
    case MapLightPeriod::Daylight: mood = QStringLiteral("用脚步和快门记下了一整天的晴朗"); break;
    case MapLightPeriod::Golden: mood = QStringLiteral("把日落前的温柔光线都留在了这一天"); break;
    case MapLightPeriod::BlueNight: mood = QStringLiteral("在蓝调与夜色里走了一段很安静的路"); break;
  }
  const QString title = onePlace ? s.start + QStringLiteral("｜") + mood
                                 : s.start + QStringLiteral(" → ") + s.end + QStringLiteral("｜一日光影录");
  QString body = onePlace ? QStringLiteral("在") + s.start + QStringLiteral("漫无目的地走了一天，镜头里装满了") + s.scene +
                                QStringLiteral("。")
                          : QStringLiteral("从") + s.start + QStringLiteral("走到") + s.end + QStringLiteral("，全程 ") +
                                memory.distanceText + QStringLiteral("，沿途把") + s.scene + QStringLiteral("一一收进相册。");
  if (analysis.light.total >= 1 && s.goldenShare >= 0.25) {
    body += QStringLiteral("最喜欢黄昏前那几张，光线刚好落在画面最舒服的位置。");
  } else {
    body += QStringLiteral("翻回这 ") + n(s.photos) + QStringLiteral(" 张照片，当时站在") + s.longest +
            QStringLiteral("的风和光好像又回来了。");
  }
  QStringList tags;
  // Tags are added in order of importance, because the list is cut from its end below.
  if (!s.start.isEmpty() && s.start != kUnknownPlace) tags << QStringLiteral("#") + s.start;
  for (size_t i = 0; i < analysis.visionThemes.size() && i < 2; ++i) tags << QStringLiteral("#") + analysis.visionThemes[i].tag;
  tags << (s.dominant == MapLightPeriod::BlueNight ? QStringLiteral("#城市夜景") : QStringLiteral("#扫街旅拍"));
  if (s.camera) {
    // Only the text before the first space becomes a tag, as a space would end the hashtag: "Abc X
    // 10" gives "#Abc".
    const QString word = s.camera->section(QLatin1Char(' '), 0, 0);
    if (!word.isEmpty()) tags << QStringLiteral("#") + word;
  }
  // Up to five tags can be gathered: the place, two themes, the light and the camera. With all
  // five present the cut to four drops the camera.
  body += QStringLiteral("\n") + tags.mid(0, 4).join(QLatin1Char(' '));
  return {MapText::prefix(title, 26), body, std::nullopt, QStringLiteral("本机 · 社交配文")};
}

}  // namespace

QString enrichedPromptFacts(const MapDay& day, const MapPathFacts& memory, const MapAIDayAnalysis& analysis,
                            MapAINarrativeStyle style) {
  QStringList lines;
  lines << QStringLiteral("日期：") + memory.dateLabel + QStringLiteral("（") + memory.weekday +
               QStringLiteral("），时间跨度：") + memory.startTime + QStringLiteral("–") + memory.endTime +
               QStringLiteral("（约 ") + memory.spanText + QStringLiteral("）");
  lines << QStringLiteral("路线概览：") + memory.headline + QStringLiteral("，全程 ") + memory.distanceText +
               QStringLiteral("，路线形态：") + memory.shape;
  if (!memory.waypoints.empty()) {
    lines << QStringLiteral("按时间顺序途经地点（仅可使用以下真实地名，禁止编造）：");
    // All waypoints count here, key or not, but only the first six in order are listed, which
    // bounds the length of the prompt.
    for (size_t i = 0; i < memory.waypoints.size() && i < 6; ++i) {
      const MapPathWaypoint& w = memory.waypoints[i];
      QString line = QString::number(i + 1) + QStringLiteral(". ") + w.place + QStringLiteral("（") + w.timeRange +
                     QStringLiteral("）");
      // Up to three tags follow the place; a waypoint without tags gets no empty label.
      if (!w.tags.isEmpty()) line += QStringLiteral("｜画面：") + w.tags.mid(0, 3).join(QStringLiteral("、"));
      lines << line;
    }
  }
  lines << QStringLiteral("光影结构：") + analysis.light.summaryHeadline();
  if (!analysis.visionThemes.empty()) {
    QStringList tags;
    for (size_t i = 0; i < analysis.visionThemes.size() && i < 5; ++i) tags << analysis.visionThemes[i].tag;
    lines << QStringLiteral("端侧视觉识别高频主题：") + tags.join(QStringLiteral("、"));
  }
  if (!analysis.cameras.empty()) {
    lines << QStringLiteral("主力相机：") + analysis.cameras.front().first + QStringLiteral("（共 ") +
                 QString::number(day.photos.size()) + QStringLiteral(" 张）");
  }
  lines << QStringLiteral("快门节奏：") + analysis.rhythmLine;
  // The writing direction comes last, after the facts it applies to, and is the only line that
  // depends on the style.
  lines << writingDirection(style);
  return lines.join(QLatin1Char('\n'));
}

MapTripNarrative synthesizeNarrative(const MapDay& day, const MapPathFacts& memory, const MapAIDayAnalysis& analysis,
                                     MapAINarrativeStyle style, qint64 variant) {
  const Shared s = shared(day, memory, analysis);
  switch (style) {
    // In C++ the remainder of a negative number is not positive: -1 % 3 is -1, which would match
    // neither 0 nor 1 in the title choice. Raising the variant to 0 keeps it in range; the other
    // two styles do not use it.
    case MapAINarrativeStyle::Journal: return journal(s, memory, std::max<qint64>(variant, 0));
    case MapAINarrativeStyle::Critique: return critique(s, day, memory, analysis);
    case MapAINarrativeStyle::Social: return social(s, memory, analysis);
  }
  // Reached only for a value outside the enumeration; the result is then an empty narrative.
  return {};
}

}  // namespace MapAICurationEngine
