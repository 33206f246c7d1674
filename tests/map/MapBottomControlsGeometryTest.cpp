#include "map/MapBottomControlsGeometry.h"

#include <gtest/gtest.h>

namespace {

using G = MapBottomControlsGeometry;

TEST(MapBottomControlsGeometry, BrowsingCornersAndThePlaybackBand) {
  const QSize stage(1000, 600);
  EXPECT_EQ(G::statusPanel(stage, {220, 60}), QRect(14, 600 - 30 - 60, 220, 60));
  EXPECT_EQ(G::toolbox(stage, {120, 46}), QRect(1000 - 14 - 120, 600 - 30 - 46, 120, 46));

  // Wide: globe, card and the compact toolbox on one row, 14 in and 16 up.
  const G::Playback wide = G::playback(stage, {400, 76}, 90, {46, 46}, 10);
  EXPECT_TRUE(wide.oneRow);
  EXPECT_EQ(wide.globe, QRect(14, 600 - 16 - 46, 46, 46));
  EXPECT_EQ(wide.toolbox, QRect(1000 - 14 - 46, 600 - 16 - 46, 46, 46));
  EXPECT_EQ(wide.card, QRect(14 + (972 - 400) / 2, 600 - 16 - 76, 400, 76));
  EXPECT_FALSE(wide.card.intersects(wide.globe) || wide.card.intersects(wide.toolbox));

  // Narrow: the card needs 400 ≤ width − 2·(46 + 10); at 472 it rises onto its own row above the
  // side controls, at the height it has across the band.
  const G::Playback narrow = G::playback({500, 600}, {400, 76}, 90, {46, 46}, 10);
  EXPECT_FALSE(narrow.oneRow);
  EXPECT_EQ(narrow.globe, QRect(14, 600 - 16 - 46, 46, 46));
  EXPECT_EQ(narrow.card, QRect(14 + (472 - 400) / 2, 600 - 16 - 46 - 10 - 90, 400, 90));
  // The boundary: exactly fitting keeps one row.
  EXPECT_TRUE(G::playback({400 + 2 * 56 + 28, 600}, {400, 76}, 90, {46, 46}, 10).oneRow);
  EXPECT_FALSE(G::playback({400 + 2 * 56 + 27, 600}, {400, 76}, 90, {46, 46}, 10).oneRow);

  // The card waits just below the stage's edge.
  EXPECT_EQ(G::cardBelowStage(stage, wide.card), QRect(wide.card.left(), 600, 400, 76));
}

// The year slider keeps clear of the status panel and the toolbox: centred where there is
// room, else in the gap between them, else above both.
TEST(MapBottomControlsGeometry, TheYearSliderKeepsClearOfTheStatusPanelAndTheToolbox) {
  const QSize years(360, 36);
  const struct {
    const char* what;
    QSize stage;
    int statusWidth, toolboxWidth;
    QRect want;
  } cases[] = {
      {"wide: centred", {1400, 700}, 300, 46, QRect(520, 700 - 14 - 36, 360, 36)},
      {"a long status: in the gap", {1000, 600}, 300, 196, QRect(314 + 10 + (780 - 324 - 360) / 2, 600 - 14 - 36, 360, 36)},
      {"no room beside: above both", {800, 600}, 420, 46, QRect(220, 600 - 30 - 60 - 10 - 36, 360, 36)},
      {"no status panel", {800, 600}, 0, 46, QRect(220, 600 - 14 - 36, 360, 36)},
  };
  for (const auto& c : cases) {
    const QRect status = c.statusWidth ? G::statusPanel(c.stage, {c.statusWidth, 60}) : QRect();
    const QRect toolbox = G::toolbox(c.stage, {c.toolboxWidth, 46});
    const QRect at = G::yearScrubber(c.stage, years, status, toolbox, 10);
    EXPECT_EQ(at, c.want) << c.what;
    EXPECT_FALSE(at.intersects(status) || at.intersects(toolbox)) << c.what;
  }
}

TEST(MapBottomControlsGeometry, SpringSettlesWithinItsDurationWithLittleOvershoot) {
  EXPECT_EQ(G::spring(0), 0);
  EXPECT_EQ(G::springEasing(0), 0);
  EXPECT_EQ(G::springEasing(1), 1);
  double peak = 0;
  double previous = 0;
  bool risesFirst = true;
  for (int ms = 1; ms <= G::kSpringMs; ++ms) {
    const double v = G::spring(ms / 1000.0);
    if (ms <= 200 && v < previous) risesFirst = false;
    previous = v;
    peak = std::max(peak, v);
  }
  EXPECT_TRUE(risesFirst);
  // A damping of 0.86 overshoots by about half a percent, never more than one.
  EXPECT_GT(peak, 1.0);
  EXPECT_LT(peak, 1.01);
  EXPECT_NEAR(G::spring(G::kSpringMs / 1000.0), 1.0, 0.003);
  // Most of the way there after a third of the response: it starts briskly.
  EXPECT_GT(G::spring(0.12), 0.5);
  // Critically damped or more never overshoots.
  for (double t : {0.1, 0.3, 0.6}) EXPECT_LE(G::spring(t, 0.36, 1.0), 1.0);
}

TEST(MapBottomControlsGeometry, BetweenMovesEdgesLinearly) {
  const QRect status(14, 510, 220, 60), globe(14, 538, 46, 46);
  EXPECT_EQ(G::between(status, globe, 0), status);
  EXPECT_EQ(G::between(status, globe, 1), globe);
  EXPECT_EQ(G::between(status, globe, 0.5), QRect(14, 524, 133, 53));
  // A spring's overshoot past the end never gives a negative size.
  EXPECT_GE(G::between(status, QRect(14, 538, 0, 0), 1.05).width(), 0);
}

}  // namespace
