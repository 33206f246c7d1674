#include "MapPhotoDecimation.h"

#include <QSet>

#include <algorithm>
#include <cmath>

std::vector<MapPhotoPoint> decimatePhotos(const std::vector<MapPhotoPoint>& photos, int maxCount,
                                          const std::optional<QString>& keepID) {
  const auto n = static_cast<qsizetype>(photos.size());
  if (maxCount >= n) return photos;
  const double step = static_cast<double>(n - 1) / (maxCount - 1);
  std::vector<MapPhotoPoint> result;
  QSet<QString> taken;
  for (int i = 0; i < maxCount; ++i) {
    const auto index = std::min<qsizetype>(n - 1, static_cast<qsizetype>(std::round(step * i)));
    const MapPhotoPoint& p = photos[static_cast<size_t>(index)];
    if (taken.contains(p.filePath)) continue;
    taken.insert(p.filePath);
    result.push_back(p);
  }
  if (keepID && !taken.contains(*keepID)) {
    const auto it = std::find_if(photos.begin(), photos.end(), [&](const MapPhotoPoint& p) { return p.filePath == *keepID; });
    if (it != photos.end()) result.push_back(*it);
  }
  return result;
}
