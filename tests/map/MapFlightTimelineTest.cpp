// The fly-in as numbers: the ladder of stills, the camera's descent, which still shows how
// strongly, and the layers at chosen moments of the flight.

#include "map/MapFlightTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MapFlightTimeline;

namespace {
const std::vector<double> kSteps = {8'000'000, 3'000'000, 1'000'000, 300'000, 80'000, 20'000, 5'000};

std::vector<double> stepsThen(std::vector<double> tail) {
  std::vector<double> all = kSteps;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}
}  // namespace

TEST(MapFlightTimeline, LadderEndsAtTheFinalAltitudeWithTheRungBelowIt) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double finalAltitude;
    std::vector<double> ladder;
  } cases[] = {
      {1200, stepsThen({1104, 1200})},
      {700, stepsThen({644, 700})},
      {300, stepsThen({644, 700})},  // below the floor: as 700 m
      {NAN, stepsThen({644, 700})},
      {5'000'000, {8'000'000, 4'600'000, 5'000'000}},
      {10'000'000, {9'200'000, 10'000'000}},
      {inf, {23'000'000, 25'000'000}},  // no whole number of metres: the ceiling
  };
  for (const auto& c : cases) {
    const std::vector<double> ladder = MapFlightTimeline::ladder(c.finalAltitude);
    ASSERT_EQ(ladder.size(), c.ladder.size()) << c.finalAltitude;
    for (size_t i = 0; i < ladder.size(); ++i) EXPECT_NEAR(ladder[i], c.ladder[i], 1e-6) << c.finalAltitude;
  }
}

TEST(MapFlightTimeline, SignatureIsThePlaceToFourDecimalsAndWholeMetres) {
  EXPECT_EQ(signature(39.9042, 116.4074, 1200.7), "399042.0_1164074.0_1200");
  EXPECT_EQ(signature(-33.86785, -151.20732, 2600), "-338679.0_-1512073.0_2600");
  EXPECT_EQ(signature(35.01161, 135.7681, 500), signature(35.01159, 135.7681, 700));
  EXPECT_NE(signature(35.0116, 135.7681, 2600), signature(35.0117, 135.7681, 2600));
  EXPECT_EQ(signature(0, 0, std::numeric_limits<double>::infinity()), "0.0_0.0_25000000");
}

TEST(MapFlightTimeline, AltitudeHoldsAtTheTopThenEasesDownToTheEnd) {
  const struct {
    double progress, finalAltitude, altitude;
  } cases[] = {
      {0, 2600, 8'000'000},     {0.3, 2600, 8'000'000},        {0.63, 2600, std::sqrt(8e6 * 2600)},
      {0.96, 2600, 2600},       {1, 2600, 2600},               {1, 100, 700},
      {-1, 2600, 8'000'000},    {0.63, 20'000'000, std::sqrt(8e6 * 2e7)},
  };
  for (const auto& c : cases) EXPECT_NEAR(altitudeAt(c.progress, c.finalAltitude), c.altitude, c.altitude * 1e-9) << c.progress;
  EXPECT_GT(altitudeAt(0.5, 2600), altitudeAt(0.6, 2600));
}

TEST(MapFlightTimeline, StillOpacityShowsTheStillJustAboveAndFadesTheCoarserOne) {
  const std::vector<double> ladder = {5'000, 8'000'000, 3'000'000, 1'000'000};  // any order
  const std::optional<double> none;
  const struct {
    double h, A;
    bool cutOff;
    std::optional<double> opacity;
  } cases[] = {
      {8'000'000, 8'000'000, true, 1.0},  // at the top only the top still shows
      {3'000'000, 8'000'000, true, none},
      {5'000, 8'000'000, true, none},
      {4'000'000, 2'000'000, true, none},   // not a still of the ladder
      {3'000'000, 2'000'000, true, 1.0},    // the next still is below the camera
      {1'000'000, 2'000'000, true, none},   // below the camera and not the one covering it
      {8'000'000, 3'000'000, true, 1.0},    // the camera at the next still: not faded yet
      {8'000'000, 2'550'000, true, 0.5},    // halfway through the first 18% of the gap
      {8'000'000, 2'000'000, true, none},   // past it: gone
      {8'000'000, 2'000'000, false, 0.0},   // kept at 0 without the cut-off
      {5'000, 5'000, true, 1.0},            // the end: the last still, exactly
      {5'000, 4'000, true, 1.0},            // below every still: the lowest that covers
  };
  for (const auto& c : cases) {
    const std::optional<double> opacity = stillOpacity(c.h, ladder, c.A, c.cutOff);
    ASSERT_EQ(opacity.has_value(), c.opacity.has_value()) << c.h << " at " << c.A;
    if (opacity) { EXPECT_NEAR(*opacity, *c.opacity, 1e-9) << c.h << " at " << c.A; }
  }
  EXPECT_FALSE(stillOpacity(3'000'000, {3'000'000}, 4'000'000));  // nothing at or above the camera
}

TEST(MapFlightTimeline, FlightLayersAtChosenMoments) {
  const std::vector<double> nine = ladder(2600), three = {8'000'000, 2392, 2600};
  struct Case {
    double t;
    const std::vector<double>* stills;
    double globeScale, veil, stars, flash, country;
  };
  const Case cases[] = {
      {0, &nine, 1.02, 1, 0.42, 0, 1},
      {0.07, &nine, -1, 1, -1, 0, 1},
      {0.28, &nine, -1, 1, -1, 0, 0},
      {0.3, &nine, 5.3, 0.875, 0.2625, 0, 0},
      {0.44, &nine, 5.3, 0, -1, 0, 0},
      {0.6, &nine, 5.3, 0, 0.105, 0, 0},
      {0.6, &three, 5.3, 0.75, 0.105, 0, 0},
      {0.75, &three, 5.3, 0, -1, 0, 0},
      {0.93, &nine, 5.3, 0, 0, 0.08, 0},
      {1.0, &nine, 5.3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Sample s = sampleAt(c.t, *c.stills, 2600);
    if (c.globeScale > 0) { EXPECT_NEAR(s.globeScale, c.globeScale, 1e-9) << c.t; }
    EXPECT_NEAR(s.globeOpacity, c.veil, 1e-9) << c.t;
    EXPECT_NEAR(s.blackOpacity, c.veil, 1e-9) << c.t;
    if (c.stars >= 0) { EXPECT_NEAR(s.starOpacity, c.stars, 1e-9) << c.t; }
    EXPECT_NEAR(s.flashOpacity, c.flash, 1e-9) << c.t;
    EXPECT_NEAR(s.countryOpacity, c.country, 1e-9) << c.t;
  }
  // Stills: hidden before t = 0.28, handed over on the way down, the last one alone at the end
  // of the descent (over the one above it), all gone at the end of the flight; with three stills never shown.
  EXPECT_EQ(sampleAt(0.2, nine, 2600).stillOpacity.at(8'000'000), 0);
  EXPECT_EQ(sampleAt(0.3, nine, 2600).stillOpacity.at(8'000'000), 1);
  const Sample landed = sampleAt(0.96, nine, 2600);
  // Halfway through the stills' fade-out: the final still on top, the one above it under it, and
  // the last trace of the 20 km still.
  const double trace = 0.5 * (1 - smoothstep(2400.0 / (15'000 * 0.18)));
  for (const auto& [h, opacity] : landed.stillOpacity)
    EXPECT_NEAR(opacity, h == 2600 || h == 5'000 ? 0.5 : h == 20'000 ? trace : 0, 1e-9) << h;
  EXPECT_NEAR(landed.stillScale.at(2600), 1, 1e-9);
  EXPECT_NEAR(landed.stillScale.at(5'000), 5'000 / 2600.0, 1e-9);
  EXPECT_NEAR(landed.stillScale.at(2392), 0.92, 1e-9);
  for (const auto& [h, opacity] : sampleAt(1, nine, 2600).stillOpacity) EXPECT_NEAR(opacity, 0, 1e-9) << h;
  for (const auto& [h, opacity] : sampleAt(0.6, three, 2600).stillOpacity) EXPECT_EQ(opacity, 0) << h;
  const Sample middle = sampleAt(0.6, nine, 2600);
  double shown = 0;
  for (const auto& [h, opacity] : middle.stillOpacity) shown = std::max(shown, opacity);
  EXPECT_EQ(shown, 1);
}

TEST(MapFlightTimeline, FramesLookUpTheSamplesLinearlyAndHoldTheEnds) {
  const std::vector<Sample> samples = flight(ladder(2600), 2600);
  ASSERT_EQ(samples.size(), 61u);
  EXPECT_DOUBLE_EQ(at(samples, -0.5).globeScale, 1.02);
  EXPECT_DOUBLE_EQ(at(samples, 10).blackOpacity, 0);
  EXPECT_DOUBLE_EQ(at(samples, kDuration).starOpacity, 0);
  // Halfway between the samples at t = 0.5 and 31/60.
  const double seconds = (0.5 + 0.5 / 60) * kDuration;
  EXPECT_NEAR(at(samples, seconds).starOpacity, (samples[30].starOpacity + samples[31].starOpacity) / 2, 1e-9);
  EXPECT_EQ(at(samples, 1).stillOpacity.size(), 9u);
}

TEST(MapFlightTimeline, CountryAnchorsInOrderWithJapanBeforeChina) {
  const struct {
    double latitude, longitude;
    const char* name;
  } cases[] = {
      {35, 130, "日本"},       {35.0116, 135.7681, "日本"}, {39.9, 116.4, "中国"}, {-33.9, 151.2, "澳大利亚"},
      {-36.8, 174.7, "新西兰"}, {48.8, 2.3, nullptr},        {30, 130, "中国"},     {46.5, 140, nullptr},
  };
  for (const auto& c : cases) {
    const auto anchor = countryAnchor(c.latitude, c.longitude);
    ASSERT_EQ(anchor.has_value(), c.name != nullptr) << c.latitude << "," << c.longitude;
    if (anchor) { EXPECT_EQ(anchor->name, QString::fromUtf8(c.name)); }
  }
  EXPECT_EQ(countryAnchor(35, 130)->latitude, 37);
  EXPECT_EQ(countryAnchor(35, 130)->longitude, 138);
}
