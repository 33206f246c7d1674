/*
 * Answers each question about a dimension from one static table. The text getters index it by the
 * enum's value, while parsing scans the rows for an equal raw string and reports no match as
 * nullopt. The literals are stored as UTF-8, so titles are decoded on each call.
 */
#include "LumenDimension.h"

namespace {

struct Row {
  LumenDimension dimension;
  const char* raw;
  const char* title;
  const char* subtitle;
  const char* filterKey;
};

const std::array<Row, 3>& rows() {
  static const std::array<Row, 3> table{{
      {LumenDimension::scene, "scene", "场景光谱", "AI 视觉场景分布", "category"},
      {LumenDimension::camera, "camera", "镜头铭牌", "常用机身与器材", "camera"},
      {LumenDimension::year, "year", "时间年轮", "跨越年份的快门轨迹", "year"},
  }};
  return table;
}

// The cast is the index and is not checked, so rows must stand in the enum's order: year is 2 and
// takes the third row.
const Row& row(LumenDimension dimension) { return rows()[static_cast<size_t>(dimension)]; }

}  // namespace

const std::array<LumenDimension, 3>& LumenDimensions::allCases() {
  static const std::array<LumenDimension, 3> cases{LumenDimension::scene, LumenDimension::camera, LumenDimension::year};
  return cases;
}

QString LumenDimensions::rawValue(LumenDimension dimension) { return QString::fromUtf8(row(dimension).raw); }

std::optional<LumenDimension> LumenDimensions::fromRawValue(const QString& raw) {
  for (const Row& r : rows()) {
    if (raw == QLatin1String(r.raw)) return r.dimension;
  }
  return std::nullopt;
}

QString LumenDimensions::title(LumenDimension dimension) { return QString::fromUtf8(row(dimension).title); }

QString LumenDimensions::subtitle(LumenDimension dimension) { return QString::fromUtf8(row(dimension).subtitle); }

QString LumenDimensions::filterKey(LumenDimension dimension) { return QString::fromUtf8(row(dimension).filterKey); }
