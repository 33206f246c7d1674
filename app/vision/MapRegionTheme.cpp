/*
 * Holds the fixed look of each map theme in one table and answers the lookups from it. The
 * accessors go through row, which uses the enum value as the index, so table order and enum order
 * must agree. The table is built on first use and not changed afterwards.
 */
#include "MapRegionTheme.h"

namespace MapRegionThemes {

namespace {

// Fields are filled by position, so the order here must match the table entries: texts, route
// colour, then the palette from land to treeInk.
struct Row {
  const char* raw;
  const char* subtitle;
  const char* seal;
  MapPaintColor route;
  PaintPalette palette;
};

// A new theme needs an entry here at its enum position, a larger array size and an entry in kAll;
// a swapped entry would compile and give a theme another's colours.
const std::array<Row, 5>& rows() {
  static const std::array<Row, 5> table{{
      {"japanWashi", "UKIYO-E WASHI ATLAS · 浮世绘和纸手绘", "旅印", {0.85, 0.25, 0.20},
       {{0.968, 0.946, 0.896}, {0.715, 0.835, 0.882}, {0.585, 0.742, 0.822}, {0.818, 0.882, 0.768},
        {0.865, 0.818, 0.745}, {0.340, 0.500, 0.620}, {0.360, 0.500, 0.340}}},
      {"chinaCeladon", "CELADON XUAN ATLAS · 东方青绿手绘", "游记", {0.78, 0.30, 0.20},
       {{0.965, 0.948, 0.902}, {0.725, 0.855, 0.855}, {0.575, 0.758, 0.775}, {0.785, 0.880, 0.785},
        {0.845, 0.808, 0.742}, {0.280, 0.520, 0.560}, {0.260, 0.480, 0.380}}},
      {"southernSun", "SOUTHERN WATERCOLOR · 南半球水彩手绘", "VOYAGE", {0.88, 0.43, 0.16},
       {{0.976, 0.952, 0.905}, {0.680, 0.858, 0.898}, {0.515, 0.765, 0.835}, {0.812, 0.892, 0.762},
        {0.885, 0.835, 0.752}, {0.260, 0.560, 0.660}, {0.320, 0.520, 0.360}}},
      {"europePastel", "PASTEL ATELIER ATLAS · 欧陆粉彩手绘", "ATELIER", {0.76, 0.32, 0.38},
       {{0.975, 0.952, 0.922}, {0.760, 0.845, 0.900}, {0.640, 0.755, 0.845}, {0.838, 0.888, 0.790},
        {0.878, 0.832, 0.785}, {0.400, 0.520, 0.650}, {0.420, 0.530, 0.380}}},
      {"editorialGlobal", "ILLUSTRATED ATLAS · 旅途手绘插画", "ATLAS", {0.88, 0.38, 0.22},
       {{0.968, 0.945, 0.898}, {0.720, 0.845, 0.895}, {0.580, 0.750, 0.835}, {0.815, 0.885, 0.775},
        {0.868, 0.822, 0.755}, {0.320, 0.520, 0.640}, {0.350, 0.500, 0.360}}},
  }};
  return table;
}

// The index is not checked, so the theme must be one of the declared enum values.
const Row& row(MapRegionTheme theme) { return rows()[static_cast<size_t>(theme)]; }

}  // namespace

QString rawValue(MapRegionTheme theme) { return QString::fromLatin1(row(theme).raw); }

std::optional<MapRegionTheme> fromRawValue(const QString& raw) {
  // The match is exact and case-sensitive: "japanWashi" is found, "JapanWashi" gives nullopt.
  for (MapRegionTheme theme : kAll) {
    if (rawValue(theme) == raw) return theme;
  }
  return std::nullopt;
}

QString subtitle(MapRegionTheme theme) { return QString::fromUtf8(row(theme).subtitle); }
QString sealText(MapRegionTheme theme) { return QString::fromUtf8(row(theme).seal); }
MapPaintColor routeColor(MapRegionTheme theme) { return row(theme).route; }
// The reference points into the static table, so it stays valid after the call.
const PaintPalette& paintPalette(MapRegionTheme theme) { return row(theme).palette; }

}  // namespace MapRegionThemes
