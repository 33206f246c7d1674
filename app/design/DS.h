#pragma once

#include "design/DSAnimation.h"
#include "design/DynamicColor.h"

#include <QFont>

// The application's visual constants. Views take colours, radii, sizes, fonts and motion
// from here by name. Lengths are logical pixels, which match the original point sizes.
namespace DS {

namespace Color {
inline constexpr DynamicColor accent{{0.945f, 0.545f, 0.245f, 1}, {0.845f, 0.415f, 0.14f, 1}};
inline constexpr DynamicColor accentDeep{{0.855f, 0.42f, 0.155f, 1}, {0.745f, 0.335f, 0.105f, 1}};
inline constexpr DynamicColor accentSoft{{0.945f, 0.545f, 0.245f, 0.16f}, {0.845f, 0.415f, 0.14f, 0.10f}};
inline constexpr DynamicColor accentBorder{{0.945f, 0.545f, 0.245f, 0.34f}, {0.845f, 0.415f, 0.14f, 0.24f}};
inline constexpr DynamicColor accentAmbient{{0.945f, 0.545f, 0.245f, 0.085f}, {0.845f, 0.415f, 0.14f, 0.06f}};
inline constexpr DynamicColor success{{0.24f, 0.78f, 0.48f, 1}, {0.15f, 0.58f, 0.35f, 1}};
inline constexpr DynamicColor danger{{0.95f, 0.39f, 0.35f, 1}, {0.80f, 0.24f, 0.20f, 1}};
inline constexpr DynamicColor info{{0.40f, 0.64f, 0.98f, 1}, {0.22f, 0.49f, 0.86f, 1}};
inline constexpr DynamicColor canvas{{0.082f, 0.082f, 0.09f, 1}, {0.968f, 0.965f, 0.956f, 1}};
inline constexpr DynamicColor barSurface{{0.105f, 0.105f, 0.115f, 0.88f}, {0.988f, 0.986f, 0.98f, 0.88f}};
inline constexpr DynamicColor cardFill{{0.135f, 0.135f, 0.148f, 0.96f}, {1, 1, 0.998f, 0.98f}};
inline constexpr DynamicColor subtleFill{{1, 1, 1, 0.048f}, {0.12f, 0.10f, 0.08f, 0.036f}};
inline constexpr DynamicColor controlFill{{1, 1, 1, 0.068f}, {1, 1, 1, 0.92f}};
inline constexpr DynamicColor hairline{{1, 1, 1, 0.095f}, {0.12f, 0.10f, 0.08f, 0.085f}};
inline constexpr DynamicColor specularTop{{1, 1, 1, 0.16f}, {1, 1, 1, 0.96f}};
inline constexpr DynamicColor ambientShadow{{0, 0, 0, 0.42f}, {0.12f, 0.09f, 0.06f, 0.065f}};
inline constexpr DynamicColor contactShadow{{0, 0, 0, 0.28f}, {0.12f, 0.09f, 0.06f, 0.045f}};
}  // namespace Color

// The desktop's own semantic colours that views use beside the tokens: text in its two
// emphasis levels and the system orange of warnings.
namespace System {
inline constexpr DynamicColor label{{1, 1, 1, 0.85f}, {0, 0, 0, 0.85f}};
inline constexpr DynamicColor secondaryLabel{{1, 1, 1, 0.55f}, {0, 0, 0, 0.5f}};
inline constexpr DynamicColor tertiaryLabel{{1, 1, 1, 0.25f}, {0, 0, 0, 0.26f}};
inline constexpr DynamicColor quaternaryLabel{{1, 1, 1, 0.1f}, {0, 0, 0, 0.1f}};
inline constexpr DynamicColor orange{{1, 0.624f, 0.039f, 1}, {1, 0.584f, 0, 1}};
inline constexpr DynamicColor red{{1, 0.271f, 0.227f, 1}, {1, 0.231f, 0.188f, 1}};
// The translucent base of material surfaces (no backdrop blur here).
inline constexpr DynamicColor ultraThinMaterial{{0.16f, 0.16f, 0.17f, 0.55f}, {0.97f, 0.97f, 0.97f, 0.55f}};
}  // namespace System

namespace Radius {
inline constexpr qreal control = 8;
inline constexpr qreal inner = 10;
inline constexpr qreal card = 14;
inline constexpr qreal hero = 18;
}  // namespace Radius

namespace Layout {
inline constexpr qreal headerH = 22;
inline constexpr qreal headerV = 12;
inline constexpr qreal pageH = 26;
inline constexpr qreal pageV = 22;
inline constexpr qreal sectionSpacing = 22;
inline constexpr qreal maxContentWidth = 1120;
}  // namespace Layout

namespace Font {
enum class Design { Default, Rounded, Monospaced };

// A font whose glyphs are `pixels` logical pixels tall (the em size), Chinese in Noto Sans CJK.
QFont system(qreal pixels, QFont::Weight weight = QFont::Normal, Design design = Design::Default);
// The same font with letter spacing added (negative tightens).
QFont tracked(QFont font, qreal pixels);

// Line metrics of the original system font, which views lay text out by: the em in logical
// pixels, a line of 1.2 em, and the baseline that centres a line's glyphs on a y.
qreal em(const QFont& font);
qreal lineHeight(const QFont& font);
qreal baselineCentredOn(const QFont& font, qreal centreY);

QFont pageTitle();
QFont pageSubtitle();
QFont heroTitle();
QFont heroMetric();
QFont sectionTitle();
QFont cardTitle();
QFont body();
QFont caption();
QFont micro();
QFont mono();
}  // namespace Font

namespace Motion {
DSAnimation snappy();
DSAnimation gentle();
}  // namespace Motion

}  // namespace DS
