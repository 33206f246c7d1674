/*
 * Checks where the map opens and when a camera is stored. Both sides meet in the shared settings:
 * initialCamera() reads the three keys, rememberCamera() writes them. The steps build on each
 * other, so their order matters.
 */
#include "map/MapViewportFastStart.h"

#include "core/Settings.h"

#include <QThread>

#include <gtest/gtest.h>

TEST(MapViewportFastStart, OpensWhereTheUserLeftAndSavesAtMostEvery1Point8Seconds) {
  Settings& settings = Settings::shared();
  // Values left from an earlier run would hide the default camera checked first.
  for (const char* key : {"Orvane.Map.LastLat", "Orvane.Map.LastLon", "Orvane.Map.LastAlt"}) settings.remove(key);
  mapcanvas::Camera first = MapViewportFastStart::initialCamera();
  EXPECT_DOUBLE_EQ(first.center.latitude, 31.23);
  EXPECT_DOUBLE_EQ(first.center.longitude, 121.47);
  EXPECT_DOUBLE_EQ(first.altitude, 18'000'000);

  settings.setValue("Orvane.Map.LastLat", 95.0);  // invalid
  settings.setValue("Orvane.Map.LastLon", 10.0);
  // A latitude beyond 90 discards the stored place as a whole, and the default view returns.
  EXPECT_DOUBLE_EQ(MapViewportFastStart::initialCamera().altitude, 18'000'000);
  settings.setValue("Orvane.Map.LastLat", 35.0);  // no altitude kept: 0, held to 1,200 m
  EXPECT_DOUBLE_EQ(MapViewportFastStart::initialCamera().altitude, 1'200);
  settings.setValue("Orvane.Map.LastAlt", 90'000'000.0);
  EXPECT_DOUBLE_EQ(MapViewportFastStart::initialCamera().altitude, 25'000'000);

  EXPECT_FALSE(MapViewportFastStart::rememberCamera({{35, 139}, 100}));  // too low: not kept, no throttle
  EXPECT_FALSE(MapViewportFastStart::rememberCamera({{95, 139}, 5000}));
  EXPECT_TRUE(MapViewportFastStart::rememberCamera({{35, 139}, 5000}));
  EXPECT_FALSE(MapViewportFastStart::rememberCamera({{36, 139}, 5000}));  // within 1.8 s
  // The last argument forces a save inside the interval; the camera read back below is this one,
  // not the refused 36.
  EXPECT_TRUE(MapViewportFastStart::rememberCamera({{37, 139}, 6000}, true));
  const mapcanvas::Camera kept = MapViewportFastStart::initialCamera();
  EXPECT_DOUBLE_EQ(kept.center.latitude, 37);
  EXPECT_DOUBLE_EQ(kept.altitude, 6000);
}
