#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Rgba {
  double r, g, b, a;
};

void expectColor(const QColor& c, Rgba want, const char* what) {
  EXPECT_NEAR(c.redF(), want.r, 0.002) << what;
  EXPECT_NEAR(c.greenF(), want.g, 0.002) << what;
  EXPECT_NEAR(c.blueF(), want.b, 0.002) << what;
  EXPECT_NEAR(c.alphaF(), want.a, 0.002) << what;
}

class DesignTokens : public ::testing::Test {
 protected:
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
};

}  // namespace

TEST_F(DesignTokens, ColourTableInBothAppearances) {
  struct Case {
    const char* name;
    DynamicColor token;
    Rgba dark, light;
  };
  const Case cases[] = {
      {"accent", DS::Color::accent, {0.945, 0.545, 0.245, 1}, {0.845, 0.415, 0.14, 1}},
      {"accentSoft", DS::Color::accentSoft, {0.945, 0.545, 0.245, 0.16}, {0.845, 0.415, 0.14, 0.10}},
      {"accentAmbient", DS::Color::accentAmbient, {0.945, 0.545, 0.245, 0.085}, {0.845, 0.415, 0.14, 0.06}},
      {"canvas", DS::Color::canvas, {0.082, 0.082, 0.09, 1}, {0.968, 0.965, 0.956, 1}},
      {"cardFill", DS::Color::cardFill, {0.135, 0.135, 0.148, 0.96}, {1, 1, 0.998, 0.98}},
      {"controlFill", DS::Color::controlFill, {1, 1, 1, 0.068}, {1, 1, 1, 0.92}},
      {"specularTop", DS::Color::specularTop, {1, 1, 1, 0.16}, {1, 1, 1, 0.96}},
      {"hairline", DS::Color::hairline, {1, 1, 1, 0.095}, {0.12, 0.10, 0.08, 0.085}},
      {"ambientShadow", DS::Color::ambientShadow, {0, 0, 0, 0.42}, {0.12, 0.09, 0.06, 0.065}},
      {"contactShadow", DS::Color::contactShadow, {0, 0, 0, 0.28}, {0.12, 0.09, 0.06, 0.045}},
      {"danger", DS::Color::danger, {0.95, 0.39, 0.35, 1}, {0.80, 0.24, 0.20, 1}},
  };
  for (const auto& c : cases) {
    expectColor(c.token.resolve(true), c.dark, c.name);
    expectColor(c.token.resolve(false), c.light, c.name);
  }
}

TEST_F(DesignTokens, OpacityFactorsScaleAlphaOnlyAndCapAtOne) {
  expectColor(DS::Color::contactShadow.withOpacity(1.15).resolve(true), {0, 0, 0, 0.322}, "elevated card shadow");
  expectColor(DS::Color::accent.withOpacity(1.5).resolve(false), {0.845, 0.415, 0.14, 1}, "capped");
}

TEST_F(DesignTokens, ModeSettingSwitchesAppearanceAndPalette) {
  Appearance& appearance = Appearance::shared();
  appearance.setMode(QStringLiteral("dark"));
  EXPECT_TRUE(appearance.isDark());
  EXPECT_EQ(Settings::shared().stringValue(Appearance::kModeKey), QStringLiteral("dark"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb(), qRgb(21, 21, 23));
  expectColor(DS::Color::canvas.current(), {0.082, 0.082, 0.09, 1}, "dark canvas");

  // Written by someone else (the settings window), heard all the same.
  Settings::shared().setValue(Appearance::kModeKey, QStringLiteral("light"));
  EXPECT_FALSE(appearance.isDark());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb(), qRgb(247, 246, 244));

  // "system" follows the desktop palette again; the offscreen desktop is light.
  appearance.setMode(QStringLiteral("system"));
  EXPECT_FALSE(appearance.isDark());
  EXPECT_NE(QApplication::palette().color(QPalette::Window).rgb(), qRgb(247, 246, 244));

  // An unknown value counts as "system".
  appearance.setMode(QStringLiteral("dark"));
  Settings::shared().setValue(Appearance::kModeKey, QStringLiteral("sepia"));
  EXPECT_EQ(appearance.mode(), QStringLiteral("system"));
  EXPECT_FALSE(appearance.isDark());
}

TEST_F(DesignTokens, SystemModeFollowsADarkDesktopPalette) {
  Appearance& appearance = Appearance::shared();
  appearance.setMode(QStringLiteral("system"));
  QPalette desktop = QApplication::palette();
  desktop.setColor(QPalette::Window, QColor(30, 30, 30));
  desktop.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(desktop);
  EXPECT_TRUE(appearance.isDark());
  QApplication::setPalette(QPalette());
  EXPECT_FALSE(appearance.isDark());
}

TEST_F(DesignTokens, SwitchingRepaintsAnOpenWindow) {
  struct Probe : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } window;
  window.resize(120, 80);
  window.show();
  QApplication::processEvents();
  const int before = window.paints;
  Appearance::shared().setMode(QStringLiteral("dark"));
  QApplication::processEvents();
  EXPECT_GT(window.paints, before);
}

TEST_F(DesignTokens, FontsHaveThePixelSizesOfTheRampAndACjkFamily) {
  struct Case {
    QFont font;
    double pixels;
  };
  const Case cases[] = {{DS::Font::pageTitle(), 18}, {DS::Font::pageSubtitle(), 11.5}, {DS::Font::caption(), 11},
                        {DS::Font::micro(), 10}, {DS::Font::mono(), 10.5}};
  for (const auto& c : cases) {
    QWidget w;  // measured on a real paint device of the screen
    EXPECT_NEAR(c.font.pointSizeF() * w.logicalDpiY() / 72.0, c.pixels, 0.01);
    EXPECT_NEAR(DS::Font::em(c.font), c.pixels, 0.01);
  }
  EXPECT_EQ(QFontInfo(DS::Font::body()).family(), QStringLiteral("Noto Sans CJK SC"));
  EXPECT_EQ(QFontInfo(DS::Font::mono()).family(), QStringLiteral("Noto Sans Mono CJK SC"));
  EXPECT_GE(DS::Font::pageTitle().weight(), QFont::DemiBold);
}

TEST_F(DesignTokens, SpringEasingStartsAtRestEndsOnTargetAndOvershootsOnlyWhenUnderdamped) {
  const DSAnimation snappy = DS::Motion::snappy();
  EXPECT_DOUBLE_EQ(snappy.easing().valueForProgress(0), 0);
  EXPECT_DOUBLE_EQ(snappy.easing().valueForProgress(1), 1);
  // Settles in 6.9 / (ζ·2π/response): about 0.28 s for response 0.22, damping 0.85.
  EXPECT_NEAR(snappy.durationMs(), 284, 3);

  auto peak = [](const DSAnimation& a) {
    double top = 0;
    double previous = 0;
    bool monotonic = true;
    for (int i = 0; i <= 400; ++i) {
      const double v = a.easing().valueForProgress(i / 400.0);
      top = std::max(top, v);
      monotonic = monotonic && v >= previous - 1e-9;
      previous = v;
    }
    return std::pair{top, monotonic};
  };
  const auto [bouncyTop, bouncyMonotonic] = peak(DSAnimation::spring(0.3, 0.5));
  EXPECT_GT(bouncyTop, 1.1);  // ζ = 0.5 overshoots by about 16 %
  EXPECT_FALSE(bouncyMonotonic);
  const auto [criticalTop, criticalMonotonic] = peak(DSAnimation::spring(0.3, 1.0));
  EXPECT_LE(criticalTop, 1.0 + 1e-6);
  EXPECT_TRUE(criticalMonotonic);
  // The sampled curve follows the oscillator it was made from.
  const DSAnimation s = DSAnimation::spring(0.3, 0.5);
  for (double p : {0.1, 0.25, 0.5}) {
    EXPECT_NEAR(s.easing().valueForProgress(p), DSAnimation::springPosition(0.3, 0.5, p * s.durationMs() / 1000.0), 0.02);
  }

  const DSAnimation gentle = DS::Motion::gentle();
  EXPECT_EQ(gentle.durationMs(), 320);
  EXPECT_DOUBLE_EQ(gentle.easing().valueForProgress(1), 1);
  EXPECT_GT(gentle.easing().valueForProgress(0.5), 0.6);  // eases out: most of the way by half time
}
