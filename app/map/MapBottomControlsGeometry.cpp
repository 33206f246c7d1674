/*
 * Computes the rectangles of the map's bottom controls from the stage and control sizes, and the
 * spring that moves them between layouts. Everything is a pure function in stage coordinates, with
 * y growing downwards, so nothing has to be called in a set order. An animation can feed
 * springEasing() into between() to get each frame's rectangle.
 */
#include "MapBottomControlsGeometry.h"

#include "MapPlaybackControlsLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

QRect MapBottomControlsGeometry::statusPanel(QSize stage, QSize panel) {
  return {QPoint(kSideInset, stage.height() - kBrowseBottom - panel.height()), panel};
}

QRect MapBottomControlsGeometry::toolbox(QSize stage, QSize toolbox) {
  return {QPoint(stage.width() - kSideInset - toolbox.width(), stage.height() - kBrowseBottom - toolbox.height()),
          toolbox};
}

QRect MapBottomControlsGeometry::yearScrubber(QSize stage, QSize scrubber, const QRect& status, const QRect& toolbox,
                                             int spacing) {
  const int top = stage.height() - kYearsBottom - scrubber.height();
  const QRect centred(QPoint((stage.width() - scrubber.width()) / 2, top), scrubber);
  // Clear of a neighbour by `spacing` on either side.
  const auto clear = [spacing](const QRect& at, const QRect& other) {
    // An empty rectangle counts as an absent neighbour. A gap of exactly `spacing` is enough, and
    // a neighbour at another height does not block.
    return other.isEmpty() || !at.adjusted(-spacing, 0, spacing, 0).intersects(other);
  };
  if (clear(centred, status) && clear(centred, toolbox)) return centred;
  // QRect::right() is the last column inside, hence the + 1. A panel 200 wide at x 14 ends at 213,
  // so with a spacing of 10 the room starts at 224.
  const int left = status.isEmpty() ? kSideInset : status.right() + 1 + spacing;
  const int right = toolbox.isEmpty() ? stage.width() - kSideInset : toolbox.left() - spacing;
  if (right - left >= scrubber.width()) return {QPoint(left + (right - left - scrubber.width()) / 2, top), scrubber};
  // The lowest bottom edge allowed; each neighbour present can only raise it.
  int above = top + scrubber.height();
  for (const QRect& other : {status, toolbox}) {
    if (!other.isEmpty()) above = std::min(above, other.top() - spacing);
  }
  return {QPoint(centred.left(), above - scrubber.height()), scrubber};
}

MapBottomControlsGeometry::Playback MapBottomControlsGeometry::playback(QSize stage, QSize card, int cardHeightAtWidth,
                                                                        QSize toolbox, int spacing) {
  const int width = stage.width() - 2 * kSideInset;
  // heightFor() and arrange() must get the same sizes, or the band would not match the rows placed
  // in it.
  const int height = MapPlaybackControlsLayout::heightFor(width, kGlobeSize, card, toolbox, spacing, cardHeightAtWidth);
  const QRect band(kSideInset, stage.height() - kPlaybackBottom - height, width, height);
  const auto places = MapPlaybackControlsLayout::arrange(band, kGlobeSize, card, toolbox, spacing, cardHeightAtWidth);
  return {places.left, places.centre, places.right, places.oneRow};
}

QRect MapBottomControlsGeometry::cardBelowStage(QSize stage, const QRect& card) {
  return card.translated(0, stage.height() - card.top());
}

double MapBottomControlsGeometry::spring(double seconds, double response, double damping) {
  if (seconds <= 0) return 0;
  const double omega = 2 * std::numbers::pi / response;
  const double decay = damping * omega;
  // Also keeps damping 1 away from the formula below, where ringing would be 0 and divide.
  if (damping >= 1) return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
  const double ringing = omega * std::sqrt(1 - damping * damping);
  return 1 - std::exp(-decay * seconds) * (std::cos(ringing * seconds) + decay / ringing * std::sin(ringing * seconds));
}

qreal MapBottomControlsGeometry::springEasing(qreal progress) {
  if (progress <= 0) return 0;
  if (progress >= 1) return 1;
  // Scaled so the last frame lands exactly: what is left of the spring there is under a pixel.
  const double end = spring(kSpringMs / 1000.0);
  return spring(progress * kSpringMs / 1000.0) / end;
}

// Mixes edges, not position and size, so an edge shared by both rectangles stays still. With left
// going from 100 to 50 and the right edge at 300, halfway gives left 75 and width 225. Progress is
// not clamped; the size is kept from going negative.
QRect MapBottomControlsGeometry::between(const QRect& from, const QRect& to, double progress) {
  auto mix = [progress](int a, int b) { return int(std::lround(a + (b - a) * progress)); };
  const int left = mix(from.left(), to.left()), top = mix(from.top(), to.top());
  const int right = mix(from.left() + from.width(), to.left() + to.width());
  const int bottom = mix(from.top() + from.height(), to.top() + to.height());
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}
