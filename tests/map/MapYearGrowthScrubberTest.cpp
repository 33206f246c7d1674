#include "map/MapYearGrowthScrubber.h"

#include <QPushButton>

#include <gtest/gtest.h>

TEST(MapYearGrowthScrubber, SliderMapsToYearsAndTheLastMeansAll) {
  const std::vector<int> years{2019, 2021, 2024};
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2021.4, years), 2021);
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2021.5, years), 2022);  // halves go to the later year
  EXPECT_EQ(MapYearGrowthScrubber::yearForSliderValue(2024, years), std::nullopt);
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
  EXPECT_TRUE(chosen.empty());  // showing a state chooses nothing
  scrubber.setState(years, 2021, true);
  EXPECT_EQ(scrubber.rangeText(), "至 2021 年");
  EXPECT_EQ(scrubber.growText(), "停止点亮");
  EXPECT_FALSE(scrubber.allSelected());
  const auto buttons = scrubber.findChildren<QPushButton*>();
  for (QPushButton* b : buttons) b->click();
  EXPECT_EQ(toggles, 1);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.front(), std::nullopt);  // "全部"
}
