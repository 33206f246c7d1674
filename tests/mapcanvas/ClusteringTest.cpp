/*
 * Checks that items group greedily in list order around a first free item, within a pixel radius
 * that covers less ground as zoom rises.
 */
#include "mapcanvas/AnnotationClustering.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mapcanvas;

namespace {
// Items on a line, in screen pixels at zoom 10.
AnnotationClustering::Item at(double x, int group = 0) {
  // Map points per pixel at zoom 10; clustering must run at that zoom too, or x stops meaning
  // pixels.
  const double perPixel = 1 / zoomScaleForZoom(10);
  return {{kWorldSize / 2 + x * perPixel, kWorldSize / 2}, group};
}
}  // namespace

TEST(AnnotationClustering, GroupsByDistanceFromTheFirstFreeItemInOrder) {
  using Groups = std::vector<std::vector<int>>;
  struct Case {
    const char* what;
    std::vector<AnnotationClustering::Item> items;
    // Indices into items; the order of groups and members counts.
    Groups groups;
  };
  const Case cases[] = {
      {"near pair and a loner", {at(0), at(30), at(200)}, {{0, 1}, {2}}},
      {"members in insertion order, not distance", {at(40), at(0), at(20)}, {{0, 1, 2}}},
      // B is near A and C near B, but C is far from A: no chaining.
      {"no chains", {at(0), at(40), at(80)}, {{0, 1}, {2}}},
      {"a later item can open its own group", {at(80), at(0), at(40)}, {{0, 2}, {1}}},
      {"other identifiers never merge", {at(0, 0), at(5, 1), at(10, 0)}, {{0, 2}, {1}}},
      {"no identifier stands alone", {at(0, -1), at(1, -1), at(2, 0)}, {{0}, {1}, {2}}},
      {"radius is inclusive-ish: just inside joins, just outside not", {at(0), at(43.9), at(44.1)}, {{0, 1}, {2}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    // Radius 44: for 80, 0, 40, item 2 is 40 from both others and joins item 0, the earlier.
    EXPECT_EQ(AnnotationClustering::cluster(c.items, 10, 44).toVectors(), c.groups) << c.what;
  }
}

TEST(AnnotationClustering, SplitsAsTheMapZoomsIn) {
  // Three pins 10 m apart and one 2 km away.
  const MapPoint base = mapPointFor({31.23, 121.47});
  const double perMeter = mapPointsPerMeterAtLatitude(31.23);
  std::vector<AnnotationClustering::Item> items{
      {base, 0}, {{base.x + 10 * perMeter, base.y}, 0}, {{base.x, base.y + 10 * perMeter}, 0}, {{base.x + 2000 * perMeter, base.y}, 0}};
  // About 523 m per pixel here, so 2 km is under 4 pixels.
  EXPECT_EQ(AnnotationClustering::cluster(items, 8, 44).size(), 1u);
  // About 8 m per pixel: 2 km is some 245 pixels, 10 m barely one.
  EXPECT_EQ(AnnotationClustering::cluster(items, 14, 44).size(), 2u);
  // At 0.13 m per pixel, even 10 m spans about 78 pixels.
  EXPECT_EQ(AnnotationClustering::cluster(items, 20, 44).size(), 4u);
}
