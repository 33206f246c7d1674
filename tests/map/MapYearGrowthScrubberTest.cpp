/*
 * Checks the year slider: how a position becomes a year, what the labels and colours show for a
 * state, and what clicks report. State goes in through setState(), choices come out through the
 * two callbacks, and an empty optional stands for all years in both directions. The second test
 * watches the animated return to all years, which needs a running event loop.
 */
#include "map/MapYearGrowthScrubber.h"

#include <QAbstractButton>

#include "design/DS.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

TEST(MapYearGrowthScrubber, SliderMapsToYearsAndTheLastMeansAll) {
  const std::vector<int> years{2019, 2021, 2024};
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2021.4, years), 2021);
  // The result is a rounded number and need not be in the list: 2022 is not among the years given.
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2021.5, years), 2022);  // halves go to the later year
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2024, years), std::nullopt);
  // 2023.6 rounds to 2024, the last year, and so means no limit.
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2023.6, years), std::nullopt);

  MapYearGrowthScrubber scrubber;
  std::vector<std::optional<int>> chosen;
  int toggles = 0;
  scrubber.onSelectYear = [&](std::optional<int> y) { chosen.push_back(y); };
  scrubber.onToggleGrow = [&] { ++toggles; };
  scrubber.setState({2024}, std::nullopt, false);
  EXPECT_TRUE(scrubber.isHidden());  // one year: nothing
  scrubber.setState(years, std::nullopt, false);
  EXPECT_FALSE(scrubber.isHidden());
  EXPECT_EQ(scrubber.sliderValue(), 2024);  // no selection: the thumb at the last year
  EXPECT_EQ(scrubber.rangeText(), "2019–2024");
  EXPECT_EQ(scrubber.growText(), "逐年点亮");
  EXPECT_EQ(scrubber.growSymbol(), "sparkles");
  EXPECT_EQ(scrubber.rangeColor(), DS::System::secondaryLabel.current());
  EXPECT_EQ(scrubber.allHighlight(), 1.0);
  EXPECT_TRUE(chosen.empty());  // showing a state chooses nothing
  // A chosen year switches label and colour, and growing switches the button's text and symbol;
  // the two flags are set together here.
  scrubber.setState(years, 2021, true);
  EXPECT_EQ(scrubber.rangeText(), "至 2021 年");
  EXPECT_EQ(scrubber.growText(), "停止点亮");
  EXPECT_EQ(scrubber.growSymbol(), "stop.fill");
  EXPECT_EQ(scrubber.rangeColor(), DS::Color::accent.current());
  EXPECT_EQ(scrubber.allHighlight(), 0.0);
  EXPECT_EQ(scrubber.sliderValue(), 2021);
  EXPECT_FALSE(scrubber.allSelected());
  const auto buttons = scrubber.findChildren<QAbstractButton*>();
  // Clicks every button once. One toggle and one choice show that each callback fires from a
  // single button.
  for (QAbstractButton* b : buttons) b->click();
  EXPECT_EQ(toggles, 1);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.front(), std::nullopt);  // "全部"
}

// "全部" clears the year in a spring: the thumb glides to the last year and the capsule's fill
// fades in, where a slider drag follows at once.
TEST(MapYearGrowthScrubber, AllYearsGlidesBack) {
  QWidget host;
  // The host owns the scrubber and deletes it as its child.
  auto* scrubber = new MapYearGrowthScrubber(&host);
  host.show();
  const std::vector<int> years{2019, 2021, 2024};
  scrubber->setState(years, 2019, false);
  EXPECT_EQ(scrubber->sliderValue(), 2019);
  EXPECT_EQ(scrubber->allHighlight(), 0.0);
  scrubber->setState(years, std::nullopt, false);
  // Right after the call both values are still on their way; with no glide they would already be
  // at their ends.
  EXPECT_LT(scrubber->allHighlight(), 1.0);
  EXPECT_LT(scrubber->sliderValue(), 2024);
  ASSERT_TRUE(runUntil([&] { return scrubber->allHighlight() == 1.0 && scrubber->sliderValue() == 2024; }));
  // Choosing a year again lands at once, with no event loop run in between.
  scrubber->setState(years, 2021, false);
  EXPECT_EQ(scrubber->sliderValue(), 2021);
  EXPECT_EQ(scrubber->allHighlight(), 0.0);
}
