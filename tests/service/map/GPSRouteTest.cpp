#include "core/Settings.h"
#include "map/GPSRouteInterpolator.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGeometry.h"

#include "FakeService.h"
#include "MapServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using R = GPSRouteInterpolator;

std::vector<MapCoordinate> line(int n) {
  std::vector<MapCoordinate> out;
  for (int i = 0; i < n; ++i) out.push_back({31.0 + i * 0.001, 121.0});
  return out;
}

TEST(GPSRoute, ThinningAndSampling) {
  EXPECT_TRUE(R::thinned(line(1)).empty());
  EXPECT_EQ(R::thinned(line(120)).size(), 120u);
  const auto t121 = R::thinned(line(121));
  ASSERT_EQ(t121.size(), 122u);
  EXPECT_EQ(t121[120], t121[121]);
  const auto t1000 = R::thinned(line(1000));
  ASSERT_EQ(t1000.size(), 101u);
  EXPECT_EQ(t1000[1], line(1000)[10]);

  const std::vector<MapCoordinate> ab{{30, 120}, {32, 122}};
  EXPECT_EQ(R::sampleCoordinate(ab, 0.00005), ab[0]);
  EXPECT_EQ(R::sampleCoordinate(ab, 0.99995), ab[1]);
  EXPECT_EQ(R::sampleCoordinate(ab, 1.5), ab[1]);
  const auto middle = R::sampleCoordinate(ab, 0.5);
  ASSERT_TRUE(middle);
  EXPECT_NEAR(middle->latitude, 31, 1e-9);
  EXPECT_NEAR(middle->longitude, 121, 1e-9);
  EXPECT_EQ(R::sampleCoordinate({{5, 5}, {5, 5}}, 0.5), (MapCoordinate{5, 5}));
  EXPECT_FALSE(R::sampleCoordinate({}, 0.5));
}

// A route over the 180° meridian is slid along the short way, never through longitude 0.
TEST(GPSRoute, SamplingAcrossTheMeridianTakesTheShortWay) {
  const std::vector<MapCoordinate> across{{-16.80, 179.95}, {-16.85, -179.95}};
  for (const double progress : {0.25, 0.5, 0.75}) {
    const auto at = R::sampleCoordinate(across, progress);
    ASSERT_TRUE(at);
    EXPECT_GT(std::abs(at->longitude), 179.9) << progress;
    EXPECT_LT(MapGeometry::distanceKm(*at, across[0]), MapGeometry::distanceKm(across[0], across[1])) << progress;
  }
}

// A router is asked only when configured; walking first up to 2.5 km, by car once more when
// walking finds nothing; nothing at all for anchors too close or too far apart.
TEST(GPSRoute, RouterIsAskedOnlyWhenConfiguredAndFallsBackToDriving) {
  FakeService router;
  const QByteArray route = R"({"routes":[{"geometry":{"coordinates":[[121.47,31.23],[121.48,31.235],[121.49,31.24]]}}]})";
  const MapCoordinate a{31.23, 121.47};
  const MapCoordinate twoKm{31.248, 121.47}, threeKm{31.257, 121.47};
  EXPECT_FALSE(await(R::computeRoadRoute(std::nullopt, a, twoKm)));

  router.onSequence("GET", "route/v1/foot/121.47,31.23;121.47,31.248", {{404, "{}"}});
  router.on("GET", "route/v1/driving/121.47,31.23;121.47,31.248", {200, route});
  const auto walked = await(R::computeRoadRoute(router.baseUrl(), a, twoKm));
  ASSERT_TRUE(walked);
  EXPECT_EQ(walked->size(), 3u);
  EXPECT_EQ(router.requests().size(), 2u) << "walking, then by car";

  router.clearRequests();
  EXPECT_FALSE(await(R::computeRoadRoute(router.baseUrl(), a, threeKm)));
  ASSERT_EQ(router.requests().size(), 1u);
  EXPECT_TRUE(router.requests()[0].path.startsWith("route/v1/driving/"));

  router.clearRequests();
  EXPECT_FALSE(await(R::computeRoadRoute(router.baseUrl(), a, {31.2303, 121.47})));  // 33 m
  EXPECT_FALSE(await(R::computeRoadRoute(router.baseUrl(), a, {33.1, 121.47})));     // 208 km
  EXPECT_TRUE(router.requests().empty());
}

using GPSRouteStoreTest = MapServiceFixture;

// Without a router the way is the bowed arc between the anchors; the photo's time places it
// on the way, and the slider moves the position along it, the ends held.
TEST_F(GPSRouteStoreTest, TheSliderMovesAlongTheArcWithoutARouter) {
  Settings::shared().remove(R::kRouterKey);
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:30:00"));
  const double later[2] = {31.30, 121.60};
  photo("Day/c.jpg", QStringLiteral("2024:05:02 11:00:00"), later);
  scan();
  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  store.selectCluster(store.visibleClusters()[0].id);
  ASSERT_TRUE(runUntil([&] { return store.inferredRouteCoords().size() > 1; }));
  EXPECT_EQ(store.inferredRouteCoords().size(), 21u);
  EXPECT_NEAR(store.computeTimeRatioForFocusedPhoto().value_or(0), 0.25, 1e-9);
  EXPECT_NEAR(store.routeProgress(), 0.25, 1e-9);

  store.scrubAlongInferredRoute(1.3);
  EXPECT_EQ(store.routeProgress(), 1.0);
  EXPECT_EQ(store.pickedCoordinate(), store.inferredRouteCoords().back());
  EXPECT_TRUE(store.userManuallyPicked());
  store.scrubAlongInferredRoute(-0.2);
  EXPECT_EQ(store.pickedCoordinate(), store.inferredRouteCoords().front());
  store.scrubAlongInferredRoute(0.5);
  const MapCoordinate mid = *store.pickedCoordinate();
  EXPECT_GT(MapGeometry::distanceKm(mid, {(kShanghai[0] + later[0]) / 2, (kShanghai[1] + later[1]) / 2}), 0.5)
      << "the arc bows away from the straight line";

  store.clearActiveSelection();
  EXPECT_TRUE(store.inferredRouteCoords().empty());
}

}  // namespace
