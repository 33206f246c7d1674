#include "core/OutsideSources.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

using Kind = OutsideSources::Kind;

TEST(OutsideSources, OnlyWebAddressesAndTileTemplatesWithAllThreePlaceholdersAreUsable) {
  struct Case {
    const char* text;
    bool address;
    bool tileTemplate;
  };
  const Case cases[] = {
      {"https://tile.example.org/{z}/{x}/{y}.png", false, true},
      {" http://127.0.0.1:8080/tiles/{z}/{x}/{y} ", false, true},
      {"https://example.org/wmts?z={z}&x={x}&y={y}", false, true},
      {"https://tile.example.org/{z}/{x}.png", false, false},     // no {y}
      {"https://{s}.tile.example.org/{z}/{x}/{y}.png", false, false},  // a placeholder we do not fill
      {"ftp://tile.example.org/{z}/{x}/{y}.png", false, false},
      {"file:///srv/tiles/{z}/{x}/{y}.png", false, false},
      {"/srv/tiles/{z}/{x}/{y}.png", false, false},
      {"https://nominatim.example.org", true, false},
      {"http://127.0.0.1:5000/", true, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"https://", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutsideSources::usableBase(c.text).has_value(), c.address) << c.text;
    EXPECT_EQ(OutsideSources::isTileTemplate(c.text), c.tileTemplate) << c.text;
  }
  EXPECT_EQ(OutsideSources::tileUrl("https://t.example.org/{z}/{x}/{y}.png?v={z}", 12, 3400, 1550).toString(),
            "https://t.example.org/12/3400/1550.png?v=12");
}

// Off until switched on. Place search and routes were once switched on by an address alone: a
// settings file written that way keeps them on until the switch is stored.
TEST(OutsideSources, SwitchesAreOffByDefaultAndOldAddressOnlySettingsKeepWorking) {
  Settings& s = Settings::shared();
  for (Kind kind : {Kind::mapTiles, Kind::placeSearch, Kind::routes, Kind::landmarks}) {
    EXPECT_FALSE(OutsideSources::isOn(kind, s));
  }
  s.setValue(OutsideSources::kRouterBase, "https://router.example.org");
  s.setValue(OutsideSources::kEncyclopediaZhBase, "https://zh.wikipedia.org");
  s.setValue(OutsideSources::kMapTilesTemplate, "https://tile.example.org/{z}/{x}/{y}.png");
  EXPECT_TRUE(OutsideSources::isOn(Kind::routes, s));
  EXPECT_EQ(OutsideSources::address(Kind::routes, OutsideSources::kRouterBase, s)->host(), "router.example.org");
  EXPECT_FALSE(OutsideSources::isOn(Kind::landmarks, s));
  EXPECT_FALSE(OutsideSources::address(Kind::landmarks, OutsideSources::kEncyclopediaZhBase, s));
  EXPECT_FALSE(OutsideSources::isOn(Kind::mapTiles, s));
  s.setValue(OutsideSources::kRoutesSwitch, false);
  EXPECT_FALSE(OutsideSources::address(Kind::routes, OutsideSources::kRouterBase, s));
  s.setValue(OutsideSources::kLandmarksSwitch, true);
  EXPECT_TRUE(OutsideSources::address(Kind::landmarks, OutsideSources::kEncyclopediaZhBase, s));
  for (const QString& key : {OutsideSources::kRouterBase, OutsideSources::kRoutesSwitch, OutsideSources::kEncyclopediaZhBase,
                             OutsideSources::kLandmarksSwitch, OutsideSources::kMapTilesTemplate}) {
    s.remove(key);
  }
}
