/*
 * Holds a light and a dark value for each colour role and returns the one the palette's flag
 * selects. Components and opacities are fractions from 0 to 1, and each call builds its colours
 * afresh.
 */
#include "ReviewPalette.h"

namespace {
QColor rgb(qreal r, qreal g, qreal b, qreal opacity = 1) { return QColor::fromRgbF(r, g, b, opacity); }
QColor white(qreal opacity = 1) { return QColor::fromRgbF(1, 1, 1, opacity); }
QColor black(qreal opacity = 1) { return QColor::fromRgbF(0, 0, 0, opacity); }
}  // namespace

QColor ReviewPalette::canvas() const { return pick(rgb(0.957, 0.953, 0.945), rgb(0.062, 0.059, 0.056)); }
QColor ReviewPalette::canvasTop() const { return pick(rgb(0.985, 0.982, 0.976), rgb(0.1, 0.09, 0.08)); }
QColor ReviewPalette::canvasBottom() const { return pick(rgb(0.935, 0.928, 0.918), black(0.96)); }
QColor ReviewPalette::backdropVeil() const { return pick(white(0.76), black(0.24)); }
QColor ReviewPalette::focusScrim() const { return pick(white(0.45), black(0.34)); }
// In the dark mode the four text colours are one white at opacities 1, 0.78, 0.6 and 0.46, so they
// blend with what lies behind; the light ones are opaque.
QColor ReviewPalette::text() const { return pick(rgb(0.1, 0.1, 0.11), white()); }
QColor ReviewPalette::secondaryText() const { return pick(rgb(0.3, 0.29, 0.27), white(0.78)); }
QColor ReviewPalette::muted() const { return pick(rgb(0.46, 0.45, 0.43), white(0.6)); }
QColor ReviewPalette::subtleText() const { return pick(rgb(0.54, 0.52, 0.5), white(0.46)); }
QColor ReviewPalette::warm() const { return pick(rgb(0.855, 0.424, 0.145), rgb(0.945, 0.545, 0.245)); }
QColor ReviewPalette::keep() const { return pick(rgb(0.16, 0.6, 0.36), rgb(0.28, 0.78, 0.5)); }
QColor ReviewPalette::danger() const { return pick(rgb(0.82, 0.26, 0.22), rgb(0.93, 0.35, 0.31)); }
QColor ReviewPalette::pillFill() const { return pick(white(0.82), white(0.08)); }
QColor ReviewPalette::pillStroke() const { return pick(black(0.09), white(0.14)); }
QColor ReviewPalette::dockFill() const { return pick(white(0.88), black(0.42)); }
// Shares its light value with dockActionFill(), but in the dark mode this one darkens the dock
// while the action fill lightens it.
QColor ReviewPalette::dockInnerFill() const { return pick(black(0.045), black(0.32)); }
QColor ReviewPalette::dockActionFill() const { return pick(black(0.045), white(0.07)); }
QColor ReviewPalette::dockShadow() const { return pick(rgb(0.1, 0.08, 0.06, 0.1), black(0.28)); }
QColor ReviewPalette::summaryCardFill() const { return pick(white(0.86), black(0.46)); }
QColor ReviewPalette::divider() const { return pick(black(0.09), white(0.12)); }
QColor ReviewPalette::cardPlaceholder() const { return pick(rgb(0.9, 0.89, 0.87), black()); }
// The values are matched by position, so their order must stay as DSMenu::Colors expects. Text and
// divider reuse the getters above and follow any change made there.
DSMenu::Colors ReviewPalette::menu() const {
  return {pick(rgb(0.99, 0.988, 0.982), rgb(0.13, 0.125, 0.12)), text(), secondaryText(), divider()};
}
