#include "map/MapAIDayCuratorSection.h"
#include "map/MapAIOverviewCard.h"
#include "map/MapDayCharts.h"

#include "EventLoop.h"
#include "MapCurationTestDays.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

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

TEST(MapDayChartsTest, SparklineFillsItsBoxOrMarksOneSpot) {
  const QRectF area(7, 7, 44, 28);
  // A day spent in one spot (within 0.0002°) gets the single marker at the centre.
  const auto spot = MapRouteMiniSparkline::shape(day({{"a", 0, 0}, {"b", 0.01, 60}}), area);
  EXPECT_TRUE(spot.path.empty());
  ASSERT_TRUE(spot.place);
  EXPECT_EQ(*spot.place, area.center());
  // A walk north: starts at the bottom, ends at the top; each axis stretched on its own.
  const auto north = MapRouteMiniSparkline::shape(day({{"a", 0, 0}, {"b", 2, 60}, {"c", 4, 120, {}, {}, {}, {}, 1}}), area);
  ASSERT_EQ(north.path.size(), 3u);
  EXPECT_DOUBLE_EQ(north.path.front().y(), area.bottom());
  EXPECT_DOUBLE_EQ(north.path.back().y(), area.top());
  EXPECT_DOUBLE_EQ(north.path.back().x(), area.right());
  // East–west only: still a path, its flat latitude lifted instead of divided by zero.
  const auto east = MapRouteMiniSparkline::shape(day({{"a", 0, 0}, {"b", 0, 60, {}, {}, {}, {}, 3}}), area);
  ASSERT_EQ(east.path.size(), 2u);
  EXPECT_TRUE(std::isfinite(east.path[1].y()));
  EXPECT_DOUBLE_EQ(east.path[1].x(), area.right());
  // No photos, or a box too small: nothing.
  EXPECT_TRUE(MapRouteMiniSparkline::shape(day({}), area).path.empty());
  EXPECT_FALSE(MapRouteMiniSparkline::shape(day({{"a", 0, 0}, {"b", 3, 60}}), QRectF(0, 0, 4, 30)).place);
}

TEST(MapDayChartsTest, ShutterRhythmBinsAndLabels) {
  // One dated photo: one full bar in the first bin.
  const auto one = MapShutterRhythmChart::rhythm(day({{"a", 0, 0}}));
  EXPECT_TRUE(one.drawn);
  EXPECT_EQ(one.counts[0], 1);
  EXPECT_EQ(one.firstLabel, "08:00");
  EXPECT_EQ(one.lastLabel, "08:00");
  // Out of order in, sorted: the very last instant reaches bar 40, a moment earlier bar 39,
  // and a bin takes the light of its latest photo (07:59 is dawn, 08:00 daylight).
  const auto spread = MapShutterRhythmChart::rhythm(day({{"c", 0, 3900}, {"a", 0, -60}, {"b", 0, 3850}, {"d", 0, 0}}));
  EXPECT_EQ(spread.firstLabel, "07:59");
  EXPECT_EQ(spread.lastLabel, "09:05");
  EXPECT_EQ(spread.counts[39], 1);
  EXPECT_EQ(spread.counts[38], 1);
  EXPECT_EQ(spread.counts[0], 2);
  EXPECT_EQ(spread.periods[0], MapLightPeriod::Daylight);
  // Any undated photo: labels only, the right one "—", no bars.
  const auto undated = MapShutterRhythmChart::rhythm(day({{"a", 0, 0}, {"b", 0, std::nullopt}}));
  EXPECT_FALSE(undated.drawn);
  EXPECT_EQ(undated.lastLabel, QString::fromUtf8("—"));
  EXPECT_FALSE(MapShutterRhythmChart::rhythm(day({})).drawn);
}

TEST(MapAIDayCuratorSectionTest, PickedStyleShowsAtOnceAndItsTintSprings) {
  MapAIDayCuratorSection section;
  section.resize(360, 900);
  section.show();
  MapAINarrativeStyle asked = MapAINarrativeStyle::Journal;
  section.onStyleChange = [&](MapAINarrativeStyle s) { asked = s; };
  section.setInputs(inputsFor(stopsDay(), {t("外滩"), t("豫园"), t("武康路")}));
  const QString journal = section.bodyText();
  auto* critique = section.findChild<QPushButton*>("map.curator.style.critique");
  ASSERT_TRUE(critique);
  QTest::mouseClick(critique, Qt::LeftButton);
  EXPECT_EQ(asked, MapAINarrativeStyle::Critique);
  EXPECT_NE(section.bodyText(), journal);  // the template of the new style, before any model
  EXPECT_TRUE(section.styleSpringRunning());
  // The picker outlives the rebuild its pick caused; the spring settles.
  drainEvents();
  EXPECT_EQ(section.findChild<QPushButton*>("map.curator.style.critique"), critique);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !section.styleSpringRunning(); }, 30000));
}

TEST(MapAIDayCuratorSectionTest, CopyPutsTitleAndBodyAndShowsTheCheckForAWhile) {
  MapAIDayCuratorSection section;
  auto in = inputsFor(stopsDay(), {t("外滩"), t("豫园"), t("武康路")});
  in.narrative = MapTripNarrative{t("江边"), t("从外滩走到武康路，风很轻。"), QString("s|journal"), t("本地语言模型")};
  section.setInputs(in);
  QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
  EXPECT_EQ(section.copySymbol(), QStringLiteral("doc.on.doc"));
  auto* button = section.findChild<QAbstractButton*>(QStringLiteral("map.curator.copy"));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), t("江边\n\n从外滩走到武康路，风很轻。"));
  EXPECT_TRUE(section.copiedFeedback());
  EXPECT_EQ(section.copySymbol(), QStringLiteral("checkmark"));
  EXPECT_EQ(button->toolTip(), t("已复制文案"));
  // A redraw of the cards (a new narrative arriving) keeps the copied look on the new button.
  section.setInputs(in);
  drainEvents();  // the old cards go
  button = section.findChild<QAbstractButton*>(QStringLiteral("map.curator.copy"));
  EXPECT_EQ(button->toolTip(), t("已复制文案"));
  runPastTimer(std::chrono::milliseconds(MapAIDayCuratorSection::kCopiedFeedbackMs));
  EXPECT_FALSE(section.copiedFeedback());
  EXPECT_EQ(section.copySymbol(), QStringLiteral("doc.on.doc"));
  EXPECT_EQ(button->toolTip(), t("一键复制游记文案"));
}

TEST(MapAIDayCuratorSectionTest, LegendCountsPeriodsWithPhotosOnly) {
  MapAIDayCuratorSection section;
  section.setInputs(inputsFor(stopsDay(), {t("外滩"), t("豫园"), t("武康路")}));
  QStringList expected;
  for (MapLightPeriod period : MapLight::kAll) {
    const qint64 n = section.analysis().light.count(period);
    if (n > 0) expected << MapLight::title(period) + QLatin1Char(' ') + QString::number(n);
  }
  EXPECT_FALSE(expected.isEmpty());
  EXPECT_EQ(section.legendTexts(), expected);
}
