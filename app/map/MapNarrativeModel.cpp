#include "MapNarrativeModel.h"

#include "MapAICurationEngine.h"
#include "MapText.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace MapNarrativeModel {

namespace {

const QRegularExpression& lineLabel() {
  static const QRegularExpression re(QStringLiteral("^第\\s*[1-9一二三]\\s*行[起]?\\s*[：:.\\-、]?\\s*"));
  return re;
}

const QRegularExpression& fieldLabel() {
  static const QRegularExpression re(QStringLiteral("^(标题|正文|配文|标签|话题|短标题)\\s*[：:]\\s*"));
  return re;
}

QString stripLabels(QString line) {
  line = line.trimmed();
  line.remove(lineLabel());
  line.remove(fieldLabel());
  return line.trimmed();
}

}  // namespace

QString instructions(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal:
      return QStringLiteral(
          "你是摄影暗房应用里的旅行策展人，正在为这一天的照片写一段温暖、克制、有画面感的路径回忆。\n"
          "严格依据提供的真实地点、光影结构与画面标签写作，禁止编造事实里没有的店名、景点、天气或同行人。\n"
          "语言自然流畅，不堆砌空洞套话，不机械罗列坐标或文件名。");
    case MapAINarrativeStyle::Critique:
      return QStringLiteral(
          "你是专业摄影编辑，正在为摄影师做当日外拍复盘。\n"
          "严格依据提供的真实地点、光影时段、快门高峰、视觉主题和相机信息给出有洞察的复盘总结。\n"
          "专业克制、直接有用，不要空洞夸奖，不要编造未出现的镜头焦段或天气。");
    case MapAINarrativeStyle::Social:
      return QStringLiteral(
          "你是审美品位极佳的旅拍摄影博主，正在写一段自然真实、不油腻的中文旅拍配文。\n"
          "严格使用事实中的真实地名和画面主题，不要编造未出现的场景。");
  }
  return {};
}

QString request(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal:
      return QStringLiteral(
          "请输出两行：\n第 1 行：8–15 个汉字的日记标题（不要引号、不要日期）。\n"
          "第 2 行起：3–4 句正文，90–160 字，按时间与地点推进，融进光影气氛和看到的画面。只输出标题和正文。");
    case MapAINarrativeStyle::Critique:
      return QStringLiteral(
          "请输出两行：\n第 1 行：8–16 个汉字的复盘标题（不要引号）。\n"
          "第 2 行起：3–4 句正文，100–170 字，总结当天光线利用、主力停留站点的题材集中度与节奏亮点。只输出标题和正文。");
    case MapAINarrativeStyle::Social:
      return QStringLiteral(
          "请输出三部分：\n第 1 行：10–18 字有氛围感的短标题（不要引号）。\n"
          "第 2 行：2–3 句清透有画面感的正文（70–130 字）。\n第 3 行：3–4 个精准的 #话题 标签，用空格分隔。只输出结果，不要解释。");
  }
  return {};
}

QString prompt(const QString& facts, MapAINarrativeStyle style) {
  return request(style) + QStringLiteral("\n\n事实：\n") + facts;
}

QCoro::Task<std::optional<MapTripNarrative>> generate(ondevice::LanguageModel& model, QString facts,
                                                      MapAINarrativeStyle style, double temperature) {
  if (co_await model.availability() != ondevice::Availability::Available) co_return std::nullopt;
  const std::optional<QString> answer =
      co_await model.respond(instructions(style), prompt(facts, style), {temperature, kMaximumTokens});
  if (!answer) co_return std::nullopt;
  co_return parse(*answer);
}

std::optional<MapTripNarrative> parse(const QString& answer) {
  QString cleaned = answer;
  cleaned.remove(QStringLiteral("**"));
  cleaned = cleaned.trimmed();

  QStringList lines;
  for (const QString& raw : cleaned.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\x{000B}\\x{000C}]")))) {
    const QString line = stripLabels(raw);
    if (!line.isEmpty()) lines << line;
  }
  if (lines.isEmpty()) return std::nullopt;

  const QString title = MapText::trimmed(lines.front(), QStringLiteral(" \u201C\u201D\"#\u300C\u300D"));
  QString body = lines.mid(1).join(QLatin1Char('\n'));
  if (body.isEmpty()) {
    const QStringList parts = cleaned.split(QStringLiteral("。"));
    if (parts.size() > 1) {
      QStringList rest;
      for (qsizetype i = 1; i < parts.size(); ++i) rest << stripLabels(parts[i]);
      body = rest.join(QStringLiteral("。"));
    }
  }
  body = stripLabels(body);
  if (!title.isEmpty() && body.startsWith(title)) {
    body = MapText::trimmed(body.mid(title.size()), QStringLiteral("\uFF0C\u3002\uFF1B \n"));
  }
  if (title.isEmpty() || body.isEmpty()) return std::nullopt;
  return MapTripNarrative{MapText::prefix(title, 26), MapText::prefix(body, 280), std::nullopt,
                          QString::fromUtf8(kEngineLabel)};
}

bool accepts(const MapTripNarrative& narrative, const MapPathFacts& memory, MapAINarrativeStyle) {
  if (narrative.title.isEmpty()) return false;
  const QString body = narrative.body.trimmed();
  if (MapText::length(body) < 36) return false;
  static const std::array<const char*, 4> stock{"行程摘要", "作为AI", "根据您提供", "无法识别经纬度"};
  for (const char* phrase : stock) {
    if (body.contains(QString::fromUtf8(phrase))) return false;
  }
  QStringList places;
  for (size_t i = 0; i < memory.waypoints.size() && i < 6; ++i) {
    const QString name = memory.waypoints[i].shortPlace();
    if (name.isEmpty() || name == QStringLiteral("地点未识别") || places.contains(name)) continue;
    places << name;
  }
  if (places.isEmpty()) return true;
  for (const QString& place : places) {
    if (narrative.title.contains(place) || body.contains(place)) return true;
  }
  return false;
}

QCoro::Task<MapTripNarrative> narrate(ondevice::LanguageModel& model, MapDay day, MapPathFacts memory,
                                      MapAIDayAnalysis analysis, MapAINarrativeStyle style, qint64 variant, bool forced) {
  const QString facts = MapAICurationEngine::enrichedPromptFacts(day, memory, analysis, style);
  const std::optional<MapTripNarrative> written =
      co_await generate(model, facts, style, forced ? kForcedTemperature : kTemperature);
  if (written && accepts(*written, memory, style)) co_return *written;
  co_return MapAICurationEngine::synthesizeNarrative(day, memory, analysis, style, variant);
}

}  // namespace MapNarrativeModel
