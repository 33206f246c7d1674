/*
 * Checks the map's plain data steps with no service and no widget: cutting photos into trips,
 * renewing a snapshot, comparing camera and zoom commands, and thinning a list. Each photo is a
 * short row of name, offset in km and seconds after a common start; points() turns rows into map
 * points, and names() turns results back into string lists that compare in one line. A photo's
 * path is "/photos/" plus its name, which is what ids and selections are checked against.
 */
#include "map/MapCameraMove.h"
#include "map/MapGeometry.h"
#include "map/MapPhotoDecimation.h"
#include "map/MapPhotoSnapshot.h"
#include "map/MapRouteBuilder.h"
#include "map/MapZoomCommand.h"

#include "MapTestPoints.h"

#include <gtest/gtest.h>

namespace {

using maptest::names;
using maptest::P;
using maptest::points;

std::vector<QStringList> tripNames(const std::vector<MapTrip>& trips) {
  std::vector<QStringList> out;
  for (const MapTrip& t : trips) out.push_back(names(t.photos));
  return out;
}

TEST(MapRouteBuilderTest, TripsCutAtSixHoursAnd120Km) {
  // An offset of 120 km may come back from distanceKm a hair above 120, because it passes through
  // coordinates. The loop steps down one double at a time until the distance is at most 120, so
  // the "exactly 120 km" row tests the limit and not the rounding.
  double exact = 120;
  const auto km = [](double a, double b) {
    return MapGeometry::distanceKm(maptest::point({"a", a, 0}).coordinate(), maptest::point({"b", b, 0}).coordinate());
  };
  while (km(0, exact) > 120) exact = std::nextafter(exact, 0.0);
  // Each row lists the expected trips as photo names, in trip order and in order within the trip.
  // Seven hours is 25,200 s, past the limit of 21,600 s, so the row gives two trips; exactly
  // 21,600 s still gives one.
  const struct {
    const char* name;
    std::vector<P> photos;
    std::vector<QStringList> trips;
  } cases[] = {
      {"7 hours apart", {{"a", 0, 0}, {"b", 0, 7 * 3600}}, {{"a"}, {"b"}}},
      {"5 hours apart", {{"a", 0, 0}, {"b", 0, 5 * 3600}}, {{"a", "b"}}},
      {"exactly 6 hours", {{"a", 0, 0}, {"b", 0, 6 * 3600}}, {{"a", "b"}}},
      {"130 km within an hour", {{"a", 0, 0}, {"b", 130, 3000}}, {{"a"}, {"b"}}},
      {"exactly 120 km", {{"a", 0, 0}, {"b", exact, 3000}}, {{"a", "b"}}},
      {"undated photos come last", {{"u", 0.2, std::nullopt}, {"b", 0.1, 60}, {"a", 0, 0}}, {{"a", "b", "u"}}},
      {"same time goes by name, code unit order", {{"IMG_9", 0, 0}, {"IMG_10", 0, 0}}, {{"IMG_10", "IMG_9"}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tripNames(MapRouteBuilder::trips(points(c.photos))), c.trips) << c.name;

  // A trip's id is the path of its first photo after sorting. Both photos share a time, and
  // "IMG_10" sorts before "IMG_9" because '1' comes before '9', so the id is not that of the first
  // photo given.
  const std::vector<MapTrip> same = MapRouteBuilder::trips(points({{"IMG_9", 0, 0}, {"IMG_10", 0, 0}}));
  EXPECT_EQ(same[0].id, "/photos/IMG_10");
  const std::vector<MapTrip> one = MapRouteBuilder::trips(points({{"a", 0, 0}}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].distanceKm(), 0);
  EXPECT_EQ(one[0].title(), "05.01 单张拍摄");
  EXPECT_EQ(one[0].distanceLabel(), "同一点位");

  const std::vector<MapTrip> walk = MapRouteBuilder::trips(points({{"a", 0, 0}, {"b", 0.5, 20}, {"c", 0.6, 40}}));
  EXPECT_EQ(walk[0].timeRangeLabel(), "08:00");  // first and last in one minute
  EXPECT_EQ(walk[0].title(), "05.01 拍摄路线");
  EXPECT_EQ(walk[0].polylineCoordinates().size(), 3u);

  // A clicked point finds its trip by path, whatever its other fields hold.
  MapPhotoPoint clicked = maptest::point({"b", 99, 12345, "风光", 50});
  // The point clicked is b, but the trip goes by the id of its first photo, a.
  EXPECT_EQ(MapRouteBuilder::trip(clicked, walk)->id, "/photos/a");
  clicked.filePath = "/elsewhere";
  EXPECT_FALSE(MapRouteBuilder::trip(clicked, walk));
  EXPECT_EQ(names(MapRouteBuilder::allPoints(walk)), (QStringList{"a", "b", "c"}));
}

TEST(MapPhotoSnapshotTest, RebuildsOnlyWhenThePointsChange) {
  const MapPhotoSnapshot& empty = MapPhotoSnapshot::empty();
  // Updating with equal content keeps the revision, even when there are no points.
  EXPECT_EQ(empty.updating({}, MapTripArchive::empty()).indexRevision, empty.indexRevision);

  const std::vector<MapPhotoPoint> list = points({{"a", 0, 0}, {"b", 0.5, 600}, {"c", 0, 86400}});
  const MapPhotoSnapshot first = empty.updating(list, MapTripArchive::empty());
  EXPECT_NE(first.indexRevision, empty.indexRevision);
  // b follows a by ten minutes; c comes 86,400 s after a, which is both the next day and a gap of
  // more than six hours. Hence two days and two trips.
  EXPECT_EQ(first.days.size(), 2u);
  EXPECT_EQ(first.trips.size(), 2u);

  MapTripArchive archive = MapTripArchive::empty();
  archive.totalPhotos = 3;
  // A new archive is taken over without rebuilding the index, so days and revision carry on from
  // the first snapshot.
  const MapPhotoSnapshot same = first.updating(list, archive);
  EXPECT_EQ(same.indexRevision, first.indexRevision);
  EXPECT_EQ(same.archive, archive);
  EXPECT_EQ(same.days.size(), 2u);

  // Order counts as a change, though the set of photos is the same.
  std::vector<MapPhotoPoint> reordered = list;
  std::swap(reordered[0], reordered[1]);
  EXPECT_NE(first.updating(reordered, archive).indexRevision, first.indexRevision);
  std::vector<MapPhotoPoint> sharper = list;
  // So does a score, which moves no photo in place or time.
  sharper[2].sharpnessScore = 40;
  EXPECT_NE(first.updating(sharper, archive).indexRevision, first.indexRevision);
}

TEST(MapCommandsTest, MovesAndZoomsAreEqualOnlyToTheirCopies) {
  const MapCameraMove move({31, 121}, 1100, 0, 0, 2.1, "AI 行程");
  const MapCameraMove copy = move;
  EXPECT_EQ(move, copy);
  // Equal arguments do not make equal moves, so asking for the same target twice gives two
  // distinct commands, while a copy stays the same one.
  EXPECT_NE(move, MapCameraMove({31, 121}, 1100, 0, 0, 2.1, "AI 行程"));
  EXPECT_EQ(move.duration, 2.1);
  EXPECT_EQ(MapCameraMove({0, 0}, 10).duration, 2.2);
  const MapZoomCommand zoom(MapZoomDirection::zoomIn);
  EXPECT_EQ(zoom, MapZoomCommand(zoom));
  EXPECT_NE(zoom, MapZoomCommand(MapZoomDirection::zoomIn));
}

TEST(MapPhotoDecimationTest, EvenSamplesKeepingTheSelectedPhoto) {
  std::vector<P> ten;
  // Names equal positions, so the expected lists below read as the indices picked.
  for (int i = 0; i < 10; ++i) ten.push_back({QString::number(i), 0, i * 60.0});
  // Ten photos in four samples give a step of 9 / 3 = 3, with both ends kept.
  EXPECT_EQ(names(decimatePhotos(points(ten), 4)), (QStringList{"0", "3", "6", "9"}));
  // A selected photo that the samples miss is added at the end, so the result may hold one more
  // than the limit.
  EXPECT_EQ(names(decimatePhotos(points(ten), 4, QStringLiteral("/photos/4"))), (QStringList{"0", "3", "6", "9", "4"}));
  EXPECT_EQ(names(decimatePhotos(points(ten), 4, QStringLiteral("/photos/3"))), (QStringList{"0", "3", "6", "9"}));
  const std::vector<P> six(ten.begin(), ten.begin() + 6);
  EXPECT_EQ(names(decimatePhotos(points(six), 3)), (QStringList{"0", "3", "5"}));  // step 2.5 rounds up
  const std::vector<MapPhotoPoint> twice = points({{"a", 0, 0}, {"a", 0, 0}, {"b", 0, 0}});
  EXPECT_EQ(names(decimatePhotos(twice, 5)), (QStringList{"a", "a", "b"}));  // short lists stay as they are
  // Four photos exceed the limit of 3, so sampling runs: step 1.5 picks indices 0, 2 and 3, which
  // are a, a and b, and the repeated path is dropped.
  EXPECT_EQ(names(decimatePhotos(points({{"a", 0, 0}, {"a", 0, 0}, {"a", 0, 0}, {"b", 0, 0}}), 3)), (QStringList{"a", "b"}));
}

}  // namespace
