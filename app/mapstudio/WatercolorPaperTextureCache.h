#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// The one procedural paper grain of the watercolour map: a 256 × 256 field of values in
// −1 … 1 (sine and cosine bands, three octaves of tiling value noise and a per-pixel hash),
// built once per process, and the day and night paper tiles made from it.
class WatercolorPaperTextureCache {
 public:
  static constexpr int kTileSide = 256;

  static WatercolorPaperTextureCache& shared();

  // Row-major, index y × 256 + x. Built on the first call; later calls share it.
  std::shared_ptr<const std::vector<float>> paperGrainField();
  // The 256 × 256 paper tile (RGBA, opaque).
  QImage tileImage(bool isNightMode);

  int textureGenerationCount() const;
  int textureCacheHitCount() const;

  // The field computed afresh; what paperGrainField() stores.
  static std::vector<float> computeGrainField();
  // One tile pixel for a grain value: red, green, blue bytes.
  static std::array<int, 3> tileColor(float grain, bool isNightMode);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<float>> grain_;
  QCache<QString, QImage> tiles_{4};
  int generations_ = 0;
  int hits_ = 0;
};
