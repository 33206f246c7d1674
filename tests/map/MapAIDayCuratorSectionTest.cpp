#include "map/MapAIDayCuratorSection.h"
#include "map/MapAIOverviewCard.h"

#include "MapCurationTestDays.h"

#include <gtest/gtest.h>

using namespace curationtest;

namespace {

MapDay stopsDay() {
  return withStops(day({{"a", 0, 0, t("街景")}, {"b", 0, 600}, {"c", 3, 3600}, {"d", 3, 4200}, {"e", 6, 7200}}, 6),
                   {{{0, 1}, 0, 10}, {{2, 3}, 60, 70, t("风光"), 3}, {{4}, 120, 120, t("风光"), 6}});
}

MapAIDayCuratorSection::Inputs inputsFor(const MapDay& d, std::vector<std::optional<QString>> places) {
  MapAIDayCuratorSection::Inputs in;
  in.day = d;
  in.stopPlaces = std::move(places);
  in.stopTags.resize(d.stops.size());
  in.memory = MapPathFacts::make(d, std::nullopt, in.stopPlaces, in.stopTags);
  return in;
}

}  // namespace

TEST(MapAIDayCuratorSectionTest, EngineBadge) {
  const std::vector<std::pair<std::optional<QString>, const char*>> cases{
      {t("本地语言模型"), "本地模型"},             {t("  本地语言模型\n"), "本地模型"},
      {t("本机 · 本地策展"), "端侧 AI"},           {QString("   "), "端侧 AI"},
      {std::nullopt, "端侧 AI"},
  };
  for (const auto& [label, badge] : cases) EXPECT_EQ(MapAIDayCuratorSection::shortEnginePill(label), t(badge));
}

TEST(MapAIDayCuratorSectionTest, NarrativeShownRejectedOrTemplate) {
  MapAIDayCuratorSection section;
  auto in = inputsFor(stopsDay(), {t("外滩"), t("豫园"), t("武康路")});
  ASSERT_GE(in.memory.waypoints.size(), 2u);
  section.setInputs(in);
  // No narrative: the template of the style, badge from its label.
  const MapTripNarrative journal = section.effectiveNarrative();
  EXPECT_EQ(section.titleText(), journal.title);
  EXPECT_EQ(section.badgeText(), t("端侧 AI"));
  in.style = MapAINarrativeStyle::Critique;
  section.setInputs(in);
  EXPECT_NE(section.bodyText(), journal.body);

  // A stored narrative stands, unless its body says "都在" on a day of several waypoints.
  in.narrative = MapTripNarrative{t("江边"), t("从外滩走到武康路，风很轻。"), QString("s|critique"), t("本地语言模型")};
  section.setInputs(in);
  EXPECT_EQ(section.titleText(), t("江边"));
  EXPECT_EQ(section.badgeText(), t("本地模型"));
  in.narrative->body = t("我们都在外滩。");
  section.setInputs(in);
  EXPECT_NE(section.titleText(), t("江边"));

  // Loading: the row shows and regenerate is off.
  in.isLoading = true;
  section.setInputs(in);
  EXPECT_TRUE(section.loadingRowVisible());
  EXPECT_FALSE(section.regenerateEnabled());
}

TEST(MapAIDayCuratorSectionTest, WaypointsAndTaps) {
  MapAIDayCuratorSection section;
  const MapDay d = stopsDay();
  auto in = inputsFor(d, {t("外滩"), t("外滩"), t("武康路")});
  section.setInputs(in);
  // The same short place twice gives one chip.
  EXPECT_EQ(section.chipTexts().count(t("外滩")), 1);
  std::vector<QString> picked;
  section.onSelectPhoto = [&](const MapPhotoPoint& p) { picked.push_back(p.filePath); };
  section.tapWaypoint(-1);
  section.tapWaypoint(qint64(d.stops.size()));
  EXPECT_TRUE(picked.empty());
  section.tapWaypoint(1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], d.stops[1].bestPhoto->filePath);
  // A stop without a best photo gives its first photo.
  in.day.stops[2].bestPhoto.reset();
  section.setInputs(in);
  section.tapWaypoint(2);
  EXPECT_EQ(picked.back(), in.day.stops[2].photos.front().filePath);
}

TEST(MapAIDayCuratorSectionTest, SignatureCountsPlacesNotTagContents) {
  auto in = inputsFor(stopsDay(), {std::nullopt, t("豫园"), std::nullopt});
  EXPECT_EQ(MapAIDayCuratorSection::analysisSignature(in), t("2024-05-01|5|豫园|3"));
  in.stopTags[0] = {t("街巷漫步")};
  EXPECT_EQ(MapAIDayCuratorSection::analysisSignature(in), t("2024-05-01|5|豫园|3"));
}

TEST(MapAIDayCuratorSectionTest, HighlightsHiddenBelowTwo) {
  MapAIDayCuratorSection section;
  const MapDay one = day({{"a", 0, 0}});
  section.setInputs(inputsFor(one, {}));
  EXPECT_FALSE(section.highlightsVisible());
  section.setInputs(inputsFor(stopsDay(), {t("外滩"), t("豫园"), t("武康路")}));
  EXPECT_EQ(section.highlightsVisible(), section.analysis().highlights.size() >= 2);
  EXPECT_GE(section.analysis().highlights.size(), 2u);
}

TEST(MapAIOverviewCardTest, TotalsAndTheFeaturedDay) {
  // No days: nothing featured, "0%" and no camera tile.
  const auto none = MapAIOverviewCard::stats({});
  EXPECT_FALSE(none.featuredDay);
  EXPECT_EQ(MapAIOverviewCard::tiles(none).size(), 2u);
  EXPECT_EQ(MapAIOverviewCard::tiles(none)[1].first, "0%");

  // Equal scores keep the earlier day; stops and distance raise a day.
  MapDay a = day({{"a", 0, 0}});
  a.id = "2024-05-01";
  MapDay b = a;
  b.id = "2024-05-02";
  EXPECT_EQ(MapAIOverviewCard::stats({a, b}).featuredDay->id, "2024-05-01");
  b.distanceKm = 12.4;
  const auto s = MapAIOverviewCard::stats({a, b});
  EXPECT_EQ(s.featuredDay->id, "2024-05-02");
  EXPECT_EQ(MapAIOverviewCard::tiles(s)[0].first, "12 km");
  b.distanceKm = 2.35;
  EXPECT_EQ(MapAIOverviewCard::tiles(MapAIOverviewCard::stats({b}))[0].first, "2.4 km");
}
