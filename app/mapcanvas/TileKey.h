#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <functional>

namespace mapcanvas {

// One square tile of the base map: zoom level z, column x (0 at 180° W) and row y (0 at the north
// edge), each level 2^z × 2^z tiles of 256 logical pixels, drawn at `scale` device pixels per logical
// pixel in the light or dark style.
struct TileKey {
  int z = 0;
  int x = 0;
  int y = 0;
  int scale = 1;
  bool dark = false;

  static constexpr int kSize = 256;

  // Pixels of the tile's image along each side.
  int pixelSize() const { return kSize * scale; }
  bool isValid() const { return z >= 0 && z < 30 && x >= 0 && y >= 0 && x < (1 << z) && y < (1 << z) && scale >= 1; }
  // The tile one level up that covers this one.
  TileKey parent() const { return {z - 1, x >> 1, y >> 1, scale, dark}; }
  QString toString() const;
  friend bool operator==(const TileKey&, const TileKey&) = default;
};

inline size_t qHash(const TileKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.z, k.x, k.y, k.scale, k.dark);
}

}  // namespace mapcanvas

template <>
struct std::hash<mapcanvas::TileKey> {
  size_t operator()(const mapcanvas::TileKey& k) const noexcept { return mapcanvas::qHash(k); }
};

Q_DECLARE_METATYPE(mapcanvas::TileKey)
