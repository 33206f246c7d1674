/*
 * Compares selected colours and opacities of the light and dark themes with fixed values.
 */
#include "launcher/AppWheelTheme.h"

#include <gtest/gtest.h>

namespace {

TEST(AppWheelThemeTest, LightAndDarkValues) {
  const AppWheelTheme light(AppWheelTheme::Variant::light);
  const AppWheelTheme dark(AppWheelTheme::Variant::dark);
  EXPECT_EQ(light.panelBackground(), QColor::fromRgbF(0.955f, 0.945f, 0.925f));
  EXPECT_EQ(dark.panelBackground(), QColor::fromRgbF(0.045f, 0.05f, 0.062f));
  // rgb() leaves the opacity out, so this compares the hue alone. Opacities are stored in coarser
  // steps than a double, hence the tolerance below.
  EXPECT_EQ(light.actionText().rgb(), light.filename().rgb());
  EXPECT_NEAR(light.actionText().alphaF(), 0.78, 0.001);
  EXPECT_NEAR(dark.filename().alphaF(), 0.72, 0.001);
  EXPECT_EQ(dark.moreTint(), QColor::fromRgbF(1, 1, 1, 0.82f));
  EXPECT_EQ(light.veilBlur().alpha(), 0);
  EXPECT_DOUBLE_EQ(dark.veilTargetAlpha(), 0.6);
  EXPECT_DOUBLE_EQ(light.veilTargetAlpha(), 0.42);
}

}  // namespace
