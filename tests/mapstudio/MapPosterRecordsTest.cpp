/*
 * Pins the fixed values of the poster aspects and creation modes, the lookup from raw string to
 * enum value, and value equality of the landmark popover record.
 */
#include "mapstudio/InteractiveLandmarkPopoverData.h"
#include "mapstudio/MapPosterAspect.h"
#include "mapstudio/MapStudioCreationMode.h"

#include <gtest/gtest.h>

namespace {

TEST(MapPosterRecordsTest, AspectsModesAndPopovers) {
  EXPECT_EQ(MapPosterAspects::canvasSize(MapPosterAspect::Landscape16x10), QSizeF(960, 620));
  EXPECT_EQ(MapPosterAspects::canvasSize(MapPosterAspect::Portrait3x4), QSizeF(720, 960));
  EXPECT_EQ(MapPosterAspects::canvasSize(MapPosterAspect::Square1x1), QSizeF(800, 800));
  EXPECT_EQ(MapPosterAspects::previewScale(MapPosterAspect::Portrait3x4), 0.65);
  EXPECT_EQ(MapPosterAspects::title(MapPosterAspect::Square1x1), QString::fromUtf8("1:1 方卡"));
  EXPECT_EQ(MapPosterAspects::kAll.front(), MapPosterAspect::Landscape16x10);
  // The lookup is case-sensitive: portrait3x4 finds its aspect, while the same word with a capital
  // P gives an empty result.
  EXPECT_EQ(MapPosterAspects::fromRawValue("portrait3x4"), MapPosterAspect::Portrait3x4);
  EXPECT_FALSE(MapPosterAspects::fromRawValue("Portrait3x4"));
  EXPECT_FALSE(MapPosterAspects::fromRawValue(""));

  // Each mode in kAll must survive the trip to its raw string and back, so a mode added to that
  // list needs both directions to agree.
  for (MapStudioCreationMode m : MapStudioCreationModes::kAll) {
    EXPECT_EQ(MapStudioCreationModes::fromRawValue(MapStudioCreationModes::rawValue(m)), m);
  }
  EXPECT_FALSE(MapStudioCreationModes::fromRawValue("cityMap"));
  EXPECT_EQ(MapStudioCreationModes::icon(MapStudioCreationMode::ZineCollage), QStringLiteral("scissors"));
  EXPECT_EQ(MapStudioCreationModes::title(MapStudioCreationMode::CityIllustratedMap), QString::fromUtf8("3D 手绘地图"));

  const InteractiveLandmarkPopoverData a{"id", "title", "sub", "line", "badge", std::nullopt, {10, 20}};
  InteractiveLandmarkPopoverData b = a;
  EXPECT_EQ(a, b);
  // One changed coordinate, 21 instead of 20, must make the records unequal.
  b.screenPoint = {10, 21};
  EXPECT_NE(a, b);
}

}  // namespace
