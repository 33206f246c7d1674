#include "AnnotationClustering.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mapcanvas {

namespace {

struct Cell {
  int group;
  qint64 x, y;
  bool operator==(const Cell&) const = default;
};

struct CellHash {
  size_t operator()(const Cell& c) const noexcept {
    size_t h = std::hash<qint64>()(c.x);
    h = h * 1000003u ^ std::hash<qint64>()(c.y);
    return h * 1000003u ^ std::hash<int>()(c.group);
  }
};

}  // namespace

std::vector<std::vector<int>> AnnotationClustering::cluster(const std::vector<Item>& items, double zoom,
                                                            double radiusPixels) {
  std::vector<std::vector<int>> groups;
  const double radius = std::max(radiusPixels, 1.0);
  const double scale = zoomScaleForZoom(zoom);
  std::vector<QPointF> screen(items.size());
  std::unordered_map<Cell, std::vector<int>, CellHash> cells;
  cells.reserve(items.size());
  auto cellOf = [&](size_t i) {
    return Cell{items[i].group, qint64(std::floor(screen[i].x() / radius)), qint64(std::floor(screen[i].y() / radius))};
  };
  for (size_t i = 0; i < items.size(); ++i) {
    screen[i] = QPointF(items[i].point.x * scale, items[i].point.y * scale);
    if (items[i].group >= 0) cells[cellOf(i)].push_back(int(i));
  }
  std::vector<bool> taken(items.size(), false);
  const double radiusSquared = radius * radius;
  for (size_t i = 0; i < items.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    std::vector<int> group{int(i)};
    if (items[i].group >= 0) {
      const Cell home = cellOf(i);
      for (qint64 dx = -1; dx <= 1; ++dx) {
        for (qint64 dy = -1; dy <= 1; ++dy) {
          auto it = cells.find(Cell{home.group, home.x + dx, home.y + dy});
          if (it == cells.end()) continue;
          std::vector<int>& members = it->second;
          // Taken items leave the cell as it is scanned.
          std::erase_if(members, [&](int j) {
            if (taken[size_t(j)]) return true;
            const QPointF d = screen[size_t(j)] - screen[i];
            if (d.x() * d.x() + d.y() * d.y() > radiusSquared) return false;
            taken[size_t(j)] = true;
            group.push_back(j);
            return true;
          });
        }
      }
      std::sort(group.begin(), group.end());
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace mapcanvas
