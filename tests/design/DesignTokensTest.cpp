#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct Rgba {
  double r, g, b, a;
};

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A translucent colour laid over an opaque one.
QColor over(const QColor& top, const QColor& base) {
  const double a = top.alphaF();
  const auto at = [a](double t, double b) { return float(t * a + b * (1 - a)); };
  return QColor::fromRgbF(at(top.redF(), base.redF()), at(top.greenF(), base.greenF()), at(top.blueF(), base.blueF()));
}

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

// The palette as relations that must survive any retuning of its values: text and signal
// colours readable on the canvas, surfaces close to it, the accent's family one colour at
// falling opacities, shadows weaker in light, and every token its own in each appearance.
TEST_F(DesignTokens, ColoursKeepTheirRelationsInBothAppearances) {
  using namespace DS::Color;
  namespace System = DS::System;
  for (const bool dark : {true, false}) {
    const char* mode = dark ? "dark" : "light";
    const QColor base = canvas.resolve(dark);
    const auto onCanvas = [&](const DynamicColor& token) { return contrast(over(token.resolve(dark), base), base); };
    EXPECT_EQ(base.alphaF(), 1) << mode;
    EXPECT_TRUE(dark ? luminance(base) < 0.02 : luminance(base) > 0.85) << mode;

    // Text: the label reads as body text (7:1), the secondary one as large text (3:1), and
    // each level is fainter than the one above.
    EXPECT_GE(onCanvas(System::label), 7) << mode;
    EXPECT_GE(onCanvas(System::secondaryLabel), 3) << mode;
    EXPECT_GT(onCanvas(System::secondaryLabel), onCanvas(System::tertiaryLabel)) << mode;
    EXPECT_GT(onCanvas(System::tertiaryLabel), 1.5) << mode;

    // Signal colours are opaque and stand out as controls do (3:1).
    for (const auto& [name, token] : {std::pair{"accent", accent}, {"danger", danger}, {"success", success}, {"info", info}}) {
      EXPECT_EQ(token.resolve(dark).alphaF(), 1) << name << " " << mode;
      EXPECT_GE(onCanvas(token), 3) << name << " " << mode;
    }
    EXPECT_LT(luminance(accentDeep.resolve(dark)), luminance(accent.resolve(dark))) << mode;

    // The accent's family: the accent itself at falling opacities.
    const QColor solid = accent.resolve(dark);
    qreal above = 1;
    for (const auto& [name, token] : {std::pair{"accentBorder", accentBorder}, {"accentSoft", accentSoft},
                                      {"accentAmbient", accentAmbient}}) {
      const QColor c = token.resolve(dark);
      EXPECT_EQ(c.rgb(), solid.rgb()) << name << " " << mode;
      EXPECT_LT(c.alphaF(), above) << name << " " << mode;
      EXPECT_GT(c.alphaF(), 0) << name << " " << mode;
      above = c.alphaF();
    }

    // Surfaces and lines stay close to the canvas yet show on it; a hairline more than a fill.
    for (const auto& [name, token] : {std::pair{"cardFill", cardFill}, {"barSurface", barSurface}, {"subtleFill", subtleFill},
                                      {"controlFill", controlFill}, {"hairline", hairline}}) {
      EXPECT_GT(onCanvas(token), 1.01) << name << " " << mode;
      EXPECT_LT(onCanvas(token), 1.35) << name << " " << mode;
    }
    EXPECT_GT(onCanvas(hairline), onCanvas(subtleFill)) << mode;

    // Shadows: the contact shadow is the lighter of the two.
    EXPECT_LT(contactShadow.resolve(dark).alphaF(), ambientShadow.resolve(dark).alphaF()) << mode;
  }
  for (const auto& [name, token] : {std::pair{"ambientShadow", ambientShadow}, {"contactShadow", contactShadow}}) {
    EXPECT_GT(token.resolve(true).alphaF(), token.resolve(false).alphaF()) << name << ": shadows are weaker in light";
  }
  for (const DynamicColor& token : {accent, accentDeep, accentSoft, accentBorder, accentAmbient, success, danger, info, canvas,
                                    barSurface, cardFill, subtleFill, controlFill, hairline, specularTop, ambientShadow,
                                    contactShadow, System::label, System::secondaryLabel, System::tertiaryLabel}) {
    EXPECT_NE(token.resolve(true), token.resolve(false));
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

// Panels whose style sheets draw in palette(…) follow a switch made while they are open: the
// fill and the text of a panel and of a label styled by its parent's sheet, light → dark → light.
TEST_F(DesignTokens, StyleSheetPanelsFollowASwitchWhileOpen) {
  Appearance::shared().setMode(QStringLiteral("light"));
  QWidget window;
  window.resize(200, 120);
  auto* panel = new QWidget(&window);
  panel->setObjectName(QStringLiteral("panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#panel { background: palette(window); border-radius: 8px; }"
                                      "QLabel#inner { background: palette(base); }"));
  panel->setGeometry(0, 0, 200, 120);
  auto* box = new QWidget(panel);
  box->setGeometry(10, 10, 180, 100);
  auto* inner = new QLabel(QStringLiteral("文字"), box);
  inner->setObjectName(QStringLiteral("inner"));
  inner->setGeometry(10, 10, 100, 40);
  window.show();
  const auto look = [&] {
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    return std::pair{shot.pixelColor(150, 100).lightness(), shot.pixelColor(inner->mapTo(&window, QPoint(95, 3))).lightness()};
  };
  for (const char* mode : {"dark", "light", "dark"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    const bool dark = Appearance::shared().isDark();
    const auto [fill, innerFill] = look();
    const int text = inner->palette().color(QPalette::WindowText).lightness();
    EXPECT_EQ(fill < 90, dark) << mode << " panel fill " << fill;
    EXPECT_EQ(innerFill < 90, dark) << mode << " label fill " << innerFill;
    EXPECT_GT(std::abs(text - innerFill), 120) << mode << " text on its fill";
  }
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
