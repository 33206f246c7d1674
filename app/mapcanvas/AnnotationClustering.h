#pragma once

#include "mapcanvas/Geo.h"

#include <span>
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

  // Groups of item indexes, each in ascending order, in the order they were opened; every item is
  // in exactly one. Kept in one array, as most groups at street level hold a single item.
  class Groups {
   public:
    size_t size() const { return starts_.size(); }
    std::span<const int> operator[](size_t i) const {
      const size_t end = i + 1 < starts_.size() ? size_t(starts_[i + 1]) : members_.size();
      return {members_.data() + starts_[i], end - size_t(starts_[i])};
    }
    std::vector<std::vector<int>> toVectors() const;

   private:
    friend class AnnotationClustering;
    std::vector<int> members_;
    std::vector<int> starts_;
  };

  static Groups cluster(const std::vector<Item>& items, double zoom, double radiusPixels);
};

}  // namespace mapcanvas
