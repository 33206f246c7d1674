#pragma once

#include "mapcanvas/Geo.h"

#include <vector>

namespace mapcanvas {

// Which annotations the map draws as one. Walking the items in order, each item not yet taken
// opens a group and takes every later free item of its clustering group that lies within the radius
// of it on screen at the given zoom. A grid of radius-sized cells keeps this linear: items that open
// groups are more than a radius apart, so only a few of them ever look at any cell.
class AnnotationClustering {
 public:
  struct Item {
    MapPoint point;
    int group = -1;  // the clustering identifier's number; -1 never clusters
  };

  // Groups of item indexes in ascending order, in the order they were opened; every item is in
  // exactly one group.
  static std::vector<std::vector<int>> cluster(const std::vector<Item>& items, double zoom, double radiusPixels);
};

}  // namespace mapcanvas
