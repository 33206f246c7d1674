#pragma once

#include <QString>

#include <array>
#include <optional>

// An sRGB colour of the studio's drawing, components 0…1, opacity 1.
struct MapPaintColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  bool operator==(const MapPaintColor&) const = default;
};

// The five regional themes a memory map is painted in.
enum class MapRegionTheme { JapanWashi, ChinaCeladon, SouthernSun, EuropePastel, EditorialGlobal };

namespace MapRegionThemes {

inline constexpr std::array<MapRegionTheme, 5> kAll{MapRegionTheme::JapanWashi, MapRegionTheme::ChinaCeladon,
                                                    MapRegionTheme::SouthernSun, MapRegionTheme::EuropePastel,
                                                    MapRegionTheme::EditorialGlobal};

// The colours the watercolour painting of a map uses.
struct PaintPalette {
  MapPaintColor land;
  MapPaintColor water;
  MapPaintColor waterDeep;
  MapPaintColor park;
  MapPaintColor road;
  MapPaintColor coastInk;
  MapPaintColor treeInk;

  bool operator==(const PaintPalette&) const = default;
};

QString rawValue(MapRegionTheme theme);  // "japanWashi", …
std::optional<MapRegionTheme> fromRawValue(const QString& raw);
QString subtitle(MapRegionTheme theme);
QString sealText(MapRegionTheme theme);
MapPaintColor routeColor(MapRegionTheme theme);
const PaintPalette& paintPalette(MapRegionTheme theme);

}  // namespace MapRegionThemes
