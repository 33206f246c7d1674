#include "AnnotationClustering.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mapcanvas {

namespace {

// A cell of the grid, with the clustering group folded in: items of other groups never meet.
quint64 cellKey(int group, qint64 x, qint64 y) {
  return (quint64(quint32(group)) << 48) ^ (quint64(quint32(x) & 0xffffff) << 24) ^ quint64(quint32(y) & 0xffffff);
}

// Open addressing from cell keys to their runs of items; built once, only looked up after.
class CellTable {
 public:
  struct Run {
    quint64 key;
    size_t begin, live;  // [begin, live) are items not yet taken
  };
  explicit CellTable(size_t cells) : slots_(std::bit_ceil(std::max<size_t>(cells * 2, 16)), -1), mask_(slots_.size() - 1) {
    runs_.reserve(cells);
  }
  Run* find(quint64 key) {
    for (size_t at = hash(key);; at = (at + 1) & mask_) {
      if (slots_[at] < 0) return nullptr;
      if (runs_[size_t(slots_[at])].key == key) return &runs_[size_t(slots_[at])];
    }
  }
  // Adds the item at `index` of the sorted list to its cell's run.
  void add(quint64 key, size_t index) {
    if (!runs_.empty() && runs_.back().key == key) {
      runs_.back().live = index + 1;
      return;
    }
    size_t at = hash(key);
    while (slots_[at] >= 0) at = (at + 1) & mask_;
    slots_[at] = int(runs_.size());
    runs_.push_back({key, index, index + 1});
  }

 private:
  size_t hash(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 17) & mask_; }
  std::vector<int> slots_;
  size_t mask_;
  std::vector<Run> runs_;
};

}  // namespace

std::vector<std::vector<int>> AnnotationClustering::Groups::toVectors() const {
  std::vector<std::vector<int>> out;
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i].begin(), (*this)[i].end());
  return out;
}

AnnotationClustering::Groups AnnotationClustering::cluster(const std::vector<Item>& items, double zoom,
                                                           double radiusPixels) {
  Groups groups;
  const double radius = std::max(radiusPixels, 1.0);
  const double scale = zoomScaleForZoom(zoom);
  const size_t n = items.size();
  std::vector<double> sx(n), sy(n);
  std::vector<qint64> cx(n), cy(n);
  std::vector<std::pair<quint64, int>> byCell;
  byCell.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    sx[i] = items[i].point.x * scale;
    sy[i] = items[i].point.y * scale;
    cx[i] = qint64(std::floor(sx[i] / radius));
    cy[i] = qint64(std::floor(sy[i] / radius));
    if (items[i].group >= 0) byCell.emplace_back(cellKey(items[i].group, cx[i], cy[i]), int(i));
  }
  std::sort(byCell.begin(), byCell.end());
  std::vector<int> order(byCell.size());
  size_t cellCount = 0;
  for (size_t k = 0; k < byCell.size(); ++k) {
    if (k == 0 || byCell[k].first != byCell[k - 1].first) ++cellCount;
  }
  CellTable cells(cellCount);
  for (size_t k = 0; k < byCell.size(); ++k) {
    order[k] = byCell[k].second;
    cells.add(byCell[k].first, k);
  }
  std::vector<char> taken(n, 0);
  const double radiusSquared = radius * radius;
  groups.members_.reserve(n);
  groups.starts_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (taken[i]) continue;
    taken[i] = 1;
    const size_t start = groups.members_.size();
    groups.starts_.push_back(int(start));
    groups.members_.push_back(int(i));
    if (items[i].group < 0) continue;
    for (qint64 dx = -1; dx <= 1; ++dx) {
      for (qint64 dy = -1; dy <= 1; ++dy) {
        CellTable::Run* run = cells.find(cellKey(items[i].group, cx[i] + dx, cy[i] + dy));
        if (!run) continue;
        // Taken items are swapped out of the live part as the cell is scanned.
        for (size_t k = run->begin; k < run->live;) {
          const auto j = size_t(order[k]);
          if (!taken[j]) {
            const double ddx = sx[j] - sx[i], ddy = sy[j] - sy[i];
            if (ddx * ddx + ddy * ddy > radiusSquared) {
              ++k;
              continue;
            }
            taken[j] = 1;
            groups.members_.push_back(int(j));
          }
          std::swap(order[k], order[--run->live]);
        }
      }
    }
    std::sort(groups.members_.begin() + qsizetype(start), groups.members_.end());
  }
  return groups;
}

}  // namespace mapcanvas
