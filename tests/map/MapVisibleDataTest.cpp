/*
 * Checks which photos, trips and years the map shows for a given selection. One snapshot of 600
 * photos serves the whole test, and only the selection changes: before the intro, the whole world,
 * one photo's day, then a year limit.
 */
#include "MapCanvasTestSupport.h"

#include "map/MapDayBuilder.h"
#include "map/MapRouteBuilder.h"
#include "map/MapVisibleData.h"

#include <gtest/gtest.h>

using maptest::photoAt;

namespace {
// Goes through updating() from the empty snapshot, so days and trips are the ones the real
// builders make.
MapPhotoSnapshot snapshotOf(std::vector<MapPhotoPoint> points) {
  return MapPhotoSnapshot::empty().updating(std::move(points), MapTripArchive::empty());
}
}  // namespace

TEST(MapVisibleData, SelectionAndThinning) {
  std::vector<MapPhotoPoint> points;
  // Each photo has its own path and a latitude 0.0001 degrees further north, so no two coincide.
  for (int i = 0; i < 600; ++i) points.push_back(photoAt(QString("/v/%1.jpg").arg(i), 31.2 + i * 1e-4, 121.4, i));
  const MapPhotoSnapshot snapshot = snapshotOf(points);
  ASSERT_FALSE(snapshot.days.empty());
  MapVisibleData::Selection selection;
  EXPECT_TRUE(MapVisibleData::visiblePhotos(snapshot, selection).empty());  // before the intro
  selection.didIntro = true;
  EXPECT_EQ(MapVisibleData::visiblePhotos(snapshot, selection).size(), 220u);
  EXPECT_LE(MapVisibleData::visibleTrips(snapshot, selection).size(), 36u);
  EXPECT_EQ(MapVisibleData::selectedDay(snapshot, selection), nullptr);  // nothing selected: the whole world

  // A photo's day, thinned to 240 with the photo kept.
  selection.photoID = "/v/7.jpg";
  const MapDay* day = MapVisibleData::selectedDay(snapshot, selection);
  ASSERT_NE(day, nullptr);
  const auto photos = MapVisibleData::visiblePhotos(snapshot, selection);
  // At most 240 samples, plus the selected photo if the samples missed it.
  EXPECT_LE(photos.size(), 241u);
  EXPECT_TRUE(std::any_of(photos.begin(), photos.end(), [](const MapPhotoPoint& p) { return p.filePath == "/v/7.jpg"; }));
  const auto trips = MapVisibleData::visibleTrips(snapshot, selection);
  ASSERT_EQ(trips.size(), 1u);
  // With a photo selected, its day stands in as the single trip.
  EXPECT_EQ(trips.front().id, day->id);
  EXPECT_LE(trips.front().photos.size(), 91u);

  // Years: a later limit keeps all, an earlier one none.
  EXPECT_EQ(MapVisibleData::availableYears(snapshot), std::vector<int>{2024});
  // Assigning a fresh selection also drops the photo chosen above, so the year limit acts alone.
  selection = {.maxYear = 2023, .didIntro = true};
  EXPECT_TRUE(MapVisibleData::visiblePhotos(snapshot, selection).empty());
  selection.maxYear = 2024;
  EXPECT_EQ(MapVisibleData::visiblePhotos(snapshot, selection).size(), 220u);
}
