#include "gallery/QuickLookPanelLayout.h"

#include <gtest/gtest.h>

TEST(QuickLookPanelLayout, PanelSizeTable) {
  struct Case {
    QSizeF window;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QSizeF panel;
    bool wide;
  };
  const Case cases[] = {
      {{800, 600}, 6000, 4000, {752, 547.333}, false},
      {{1600, 900}, 6000, 4000, {1200, 846}, true},
      {{1600, 900}, 4000, 6000, {533.333, 846}, false},
      {{1600, 900}, std::nullopt, std::nullopt, {1066.667, 846}, true},
      {{1600, 900}, 6000, 0, {1066.667, 846}, true},      // a zero side counts as unknown: 4:3
      {{1600, 900}, 10000, 1000, {1220, 427.25}, true},   // a panorama clamps to 3.2:1
      {{1600, 900}, 1000, 10000, {280, 846}, false},      // a 1:10 strip at 0.3:1, widened to the minimum
      {{200, 150}, 6000, 4000, {188, 141}, false},        // a tiny window's limits beat the minimums
  };
  for (const auto& c : cases) {
    const QSizeF size = QuickLookPanelLayout::panelSize(c.window, c.width, c.height);
    EXPECT_NEAR(size.width(), c.panel.width(), 0.01) << c.window.width() << "x" << c.window.height();
    EXPECT_NEAR(size.height(), c.panel.height(), 0.01) << c.window.width() << "x" << c.window.height();
    EXPECT_EQ(QuickLookPanelLayout::isWide(size.width()), c.wide);
  }
  EXPECT_DOUBLE_EQ(QuickLookPanelLayout::aspect(1000, 10000), 0.3);
}
