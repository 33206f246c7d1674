/*
 * Checks which painting theme a place on the map gets and which Chinese sentence explains the
 * choice. The evidence is tried in order: a country code, then place names in the hints, then the
 * coordinates, and at last the default theme. The tests go through the shared settings, because
 * resolving a style also deletes old theme keys from them. The fixed texts and colours of the
 * themes are pinned at the end.
 */
#include "vision/MapRegionStyleResolver.h"

#include "core/Settings.h"

#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace {

// The defaults leave out the stronger evidence, so a test that passes only a coordinate reaches
// the coordinate step.
ResolvedMapRegionStyle resolve(MapCoordinate c, const char* hints = "", std::optional<QString> code = std::nullopt) {
  return MapRegionStyleResolver::resolve(c, t(hints), code, Settings::shared());
}

TEST(MapRegionStyleTest, CountryCodesDecideAlone) {
  // Both the hint and the coordinate say Paris, yet the code wins. It arrives in lower case with
  // blanks around it and appears in the description as "JP".
  const ResolvedMapRegionStyle jp = resolve({48.85, 2.35}, "paris", QStringLiteral(" jp\n"));
  EXPECT_EQ(jp.theme, MapRegionTheme::JapanWashi);
  EXPECT_EQ(jp.basisDescription, t("按国家/地区信息（JP）自动匹配日本和纸水彩"));
  EXPECT_EQ(jp.displayName, t("浮世绘和纸水彩"));
  EXPECT_EQ(jp.regionBadge, t("日本地域"));
  EXPECT_FALSE(jp.isDefaultFallback);

  const ResolvedMapRegionStyle hk = resolve({0, 0}, "", QStringLiteral("hk"));
  EXPECT_EQ(hk.theme, MapRegionTheme::ChinaCeladon);
  EXPECT_EQ(hk.basisDescription, t("按国家/地区信息（HK）自动匹配东方青绿水彩"));
  EXPECT_EQ(resolve({0, 0}, "", QStringLiteral("nz")).basisDescription, t("按国家/地区信息（NZ）自动匹配南半球暖阳水彩"));
  // "uk" is accepted although the ISO code of the country is GB.
  EXPECT_EQ(resolve({0, 0}, "", QStringLiteral("uk")).theme, MapRegionTheme::EuropePastel);

  // A code without a theme of its own also ends the search: the Paris hint and coordinate are not
  // used, and the result is marked as the fallback with the code named in its text.
  const ResolvedMapRegionStyle us = resolve({48.85, 2.35}, "Paris", QStringLiteral("US"));
  EXPECT_EQ(us.theme, MapRegionTheme::EditorialGlobal);
  EXPECT_TRUE(us.isDefaultFallback);
  EXPECT_EQ(us.basisDescription, t("其他地域（US）· 使用默认手绘水彩"));
  EXPECT_EQ(us.displayName, t("通用编辑水彩"));
  EXPECT_EQ(us.regionBadge, t("默认风格"));

  // A blank code falls through to the names.
  EXPECT_EQ(resolve({0, 0}, "Warburton", QStringLiteral("  ")).theme, MapRegionTheme::SouthernSun);
}

TEST(MapRegionStyleTest, PlaceNamesThenCoordinates) {
  const ResolvedMapRegionStyle warburton = resolve({0, 0}, "Warburton");
  EXPECT_EQ(warburton.theme, MapRegionTheme::SouthernSun);
  EXPECT_EQ(warburton.basisDescription, t("按地名自动匹配南半球暖阳水彩"));
  // Names match whatever their case, as this line and the next show from both sides.
  EXPECT_EQ(resolve({0, 0}, "HONG KONG").theme, MapRegionTheme::ChinaCeladon);
  EXPECT_EQ(resolve({0, 0}, "tokyo tower").theme, MapRegionTheme::JapanWashi);
  EXPECT_EQ(resolve({0, 0}, "上海 京都").theme, MapRegionTheme::JapanWashi);  // the Japan list comes first
  EXPECT_EQ(resolve({0, 0}, "巴黎").basisDescription, t("按地名自动匹配欧陆建筑粉彩"));

  // A single rectangle round Japan would not pass: Okinawa (26.2, 127.7) and Sapporo (43.06,
  // 141.35) belong to it, but the open sea at (39.5, 143.0) and (40.2, 130.0) does not.
  const struct {
    double lat, lon;
    MapRegionTheme theme;
  } points[] = {{35.68, 139.76, MapRegionTheme::JapanWashi},    {26.2, 127.7, MapRegionTheme::JapanWashi},
                {43.06, 141.35, MapRegionTheme::JapanWashi},    {39.5, 143.0, MapRegionTheme::EditorialGlobal},
                {40.2, 130.0, MapRegionTheme::EditorialGlobal}, {31.23, 121.47, MapRegionTheme::ChinaCeladon},
                {45.75, 126.6, MapRegionTheme::ChinaCeladon},   {43.8, 87.6, MapRegionTheme::ChinaCeladon},
                {-33.87, 151.21, MapRegionTheme::SouthernSun},  {51.5, -0.12, MapRegionTheme::EuropePastel},
                {40.7, -74.0, MapRegionTheme::EditorialGlobal}, {0.0, 0.0002, MapRegionTheme::EditorialGlobal}};
  for (const auto& p : points) EXPECT_EQ(resolve({p.lat, p.lon}).theme, p.theme) << p.lat << "," << p.lon;
  EXPECT_EQ(resolve({35.68, 139.76}).basisDescription, t("按坐标自动匹配日本和纸水彩"));

  // These count as no position at all: zero, a hair away from zero, a latitude above 90 and
  // not-a-number. The text then says "unknown or other region" and names no code.
  for (const MapCoordinate c : {MapCoordinate{0, 0}, MapCoordinate{0.00005, -0.00009}, MapCoordinate{91, 10},
                                MapCoordinate{std::nan(""), 10}}) {
    const ResolvedMapRegionStyle none = resolve(c);
    EXPECT_EQ(none.theme, MapRegionTheme::EditorialGlobal);
    EXPECT_TRUE(none.isDefaultFallback);
    EXPECT_EQ(none.basisDescription, t("未知或其他地域 · 使用默认手绘水彩"));
  }
}

TEST(MapRegionStyleTest, OldThemeKeysAreRemoved) {
  Settings& settings = Settings::shared();
  // Each key is given a value first, otherwise its absence afterwards would prove nothing.
  for (const QString& key : MapRegionStyleResolver::legacyManualPreferenceKeys()) settings.setValue(key, "japanWashi");
  settings.setValue("Orvane.Map.Other", 3);
  // Called only for its side effect on the settings; the style itself is not looked at.
  resolve({51.5, -0.12});
  for (const QString& key : MapRegionStyleResolver::legacyManualPreferenceKeys()) EXPECT_FALSE(settings.contains(key)) << key.toStdString();
  EXPECT_EQ(settings.intValue("Orvane.Map.Other"), 3);
  // The settings are shared by the whole process, so the test takes its own key out again.
  settings.remove("Orvane.Map.Other");
}

TEST(MapRegionStyleTest, ThemesTextsAndPalettes) {
  EXPECT_EQ(MapRegionThemes::rawValue(MapRegionTheme::EuropePastel), QStringLiteral("europePastel"));
  EXPECT_EQ(MapRegionThemes::fromRawValue(QStringLiteral("southernSun")), MapRegionTheme::SouthernSun);
  EXPECT_FALSE(MapRegionThemes::fromRawValue(QStringLiteral("JapanWashi")));
  EXPECT_EQ(MapRegionThemes::subtitle(MapRegionTheme::JapanWashi), t("UKIYO-E WASHI ATLAS · 浮世绘和纸手绘"));
  EXPECT_EQ(MapRegionThemes::sealText(MapRegionTheme::ChinaCeladon), t("游记"));
  EXPECT_EQ(MapRegionThemes::routeColor(MapRegionTheme::EuropePastel), (MapPaintColor{0.76, 0.32, 0.38}));
  EXPECT_EQ(MapRegionThemes::paintPalette(MapRegionTheme::SouthernSun).waterDeep, (MapPaintColor{0.515, 0.765, 0.835}));
  EXPECT_EQ(MapRegionThemes::paintPalette(MapRegionTheme::EditorialGlobal).treeInk, (MapPaintColor{0.350, 0.500, 0.360}));
  // With no hints and no code, the coordinate near Kyoto decides alone.
  EXPECT_EQ(MapRegionStyleResolver::infer({35.0, 135.7}, {}, std::nullopt), MapRegionTheme::JapanWashi);
}

}  // namespace
