/*
 * Checks how a place name, a map theme and an index settle on one kind of landmark drawing. A
 * keyword in the name decides first; a name without one takes an entry from the theme's list,
 * starting at the index and passing over kinds already used. The raw strings are checked as well,
 * in both directions.
 */
#include "vision/HandDrawnLandmarkKind.h"

#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace {

using K = HandDrawnLandmarkKind;
using HandDrawnLandmarkKinds::infer;

// Theme and index are the same for every case, so only the name can make the difference. Several
// names hold more than one clue and pin the order: "大阪城公园" is a castle although it also names a
// park, while the 城 in "城市与建筑 东大寺" must not make that temple a castle.
TEST(HandDrawnLandmarkKindTest, KeywordsInOrder) {
  const struct {
    const char* name;
    K kind;
  } cases[] = {{"Sydney Opera House", K::OperaSails},  {"Opéra Garnier", K::GrandOpera},
               {"Tokyo Tower", K::EiffelLattice},       {"Eureka Skydeck", K::Tower},
               {"心斋桥", K::Bridge},                   {"Liverpool Street Station", K::CoastalPool},
               {"Nara Park", K::DeerShrine},            {"伏见稻荷大社", K::Torii},
               {"Pont Neuf", K::Bridge},                {"Mt Fuji", K::MountainPeak},
               {"大阪城公园", K::CastleKeep},           {"城市与建筑 东大寺", K::Pagoda},
               {"Notre-Dame de Paris", K::Cathedral},   {"St Kilda Pier", K::HarborSail},
               {"道顿堀", K::Bridge},                   {"Universal Studios", K::FerrisWheel}};
  for (const auto& c : cases) EXPECT_EQ(infer(t(c.name), MapRegionTheme::EditorialGlobal, 0), c.kind) << c.name;
  // A keyword decides even when its kind is used already.
  EXPECT_EQ(infer(t("Bondi Beach"), MapRegionTheme::SouthernSun, 0, {K::CoastalPool}), K::CoastalPool);
}

TEST(HandDrawnLandmarkKindTest, ThemeRotation) {
  // "Kasuga" holds no keyword, so the theme's list decides; with its first two picks used, the
  // next call moves on to Bridge.
  EXPECT_EQ(infer(t("Kasuga"), MapRegionTheme::SouthernSun, 0), K::OperaSails);
  EXPECT_EQ(infer(t("Kasuga"), MapRegionTheme::SouthernSun, 0, {K::OperaSails, K::CoastalPool}), K::Bridge);
  // A negative index must still land on an entry of the list.
  EXPECT_EQ(infer(t(""), MapRegionTheme::SouthernSun, -3), K::StationDome);
  // The index wraps round: 9 modulo 7 is 2, the third entry.
  EXPECT_EQ(infer(t("风光与自然"), MapRegionTheme::ChinaCeladon, 9), K::GrandOpera);  // seven entries
  EXPECT_EQ(infer(t(""), MapRegionTheme::JapanWashi, 8, {K::CastleKeep}), K::Torii);
  // Every entry used: the one at the index, repeated.
  QSet<K> all;
  for (K k : HandDrawnLandmarkKinds::all()) all.insert(k);
  EXPECT_EQ(infer(t(""), MapRegionTheme::EuropePastel, 10, all), K::LouvrePyramid);
}

TEST(HandDrawnLandmarkKindTest, RawValues) {
  EXPECT_EQ(HandDrawnLandmarkKinds::all().size(), 21u);
  EXPECT_EQ(HandDrawnLandmarkKinds::rawValue(K::TramCafe), QStringLiteral("tramCafe"));
  EXPECT_EQ(HandDrawnLandmarkKinds::fromRawValue(QStringLiteral("deerShrine")), K::DeerShrine);
  // Raw values are matched with their case, and an unknown one gives an empty optional.
  EXPECT_FALSE(HandDrawnLandmarkKinds::fromRawValue(QStringLiteral("DeerShrine")));
  for (K k : HandDrawnLandmarkKinds::all()) EXPECT_EQ(HandDrawnLandmarkKinds::fromRawValue(HandDrawnLandmarkKinds::rawValue(k)), k);
}

}  // namespace
