#include "WatercolorPaperTextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Wrapping unsigned arithmetic, so the grain is the same on every machine.
float hashValue(std::uint32_t h) {
  const std::uint32_t mixed = (h ^ (h >> 13)) * 1274126177u;
  return float((mixed >> 16) ^ (mixed & 0xFFFFu)) / 32767.5f - 1.f;
}

float smoothstep(float t) { return t * t * (3.f - 2.f * t); }

// Value noise with `frequency` lattice cells across the tile; the lattice wraps, so the noise
// repeats every 256 pixels.
float tilingNoise(int x, int y, std::uint32_t frequency, std::uint32_t seed) {
  const float u = float(frequency) * float(x) / 256.f;
  const float v = float(frequency) * float(y) / 256.f;
  const float fi = std::floor(u), fj = std::floor(v);
  const float a = u - fi, b = v - fj;
  const auto i = std::uint32_t(fi), j = std::uint32_t(fj);
  const auto lattice = [&](std::uint32_t p, std::uint32_t q) {
    const std::uint8_t pm = std::uint8_t(p % frequency), qm = std::uint8_t(q % frequency);
    return hashValue(seed * 1442695041u + std::uint32_t(pm) * 374761393u + std::uint32_t(qm) * 668265263u);
  };
  const float sa = smoothstep(a);
  const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sa;
  const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sa;
  return top + (bottom - top) * smoothstep(b);
}

}  // namespace

WatercolorPaperTextureCache& WatercolorPaperTextureCache::shared() {
  static WatercolorPaperTextureCache cache;
  return cache;
}

std::vector<float> WatercolorPaperTextureCache::computeGrainField() {
  constexpr float pi = std::numbers::pi_v<float>;
  std::vector<float> field(size_t(kTileSide) * kTileSide);
  for (int y = 0; y < kTileSide; ++y) {
    for (int x = 0; x < kTileSide; ++x) {
      const float w = hashValue(478138925u + std::uint32_t(y) * 668265263u + std::uint32_t(x) * 374761393u);
      const float value = 0.14f * std::sin(2.f * pi * 16.f * float(y) / 256.f) +
                          0.08f * std::cos(2.f * pi * 12.f * float(x) / 256.f) + 0.44f * tilingNoise(x, y, 8, 11) +
                          0.34f * tilingNoise(x, y, 24, 37) + 0.22f * tilingNoise(x, y, 64, 91) + 0.09f * w;
      field[size_t(y) * kTileSide + size_t(x)] = std::clamp(value, -1.f, 1.f);
    }
  }
  return field;
}

std::shared_ptr<const std::vector<float>> WatercolorPaperTextureCache::paperGrainField() {
  {
    std::lock_guard lock(mutex_);
    if (grain_) {
      ++hits_;
      return grain_;
    }
  }
  // Built outside the lock; two first callers may both build it, the first stored wins.
  auto field = std::make_shared<const std::vector<float>>(computeGrainField());
  std::lock_guard lock(mutex_);
  if (grain_) return grain_;
  grain_ = std::move(field);
  ++generations_;
  return grain_;
}

std::array<int, 3> WatercolorPaperTextureCache::tileColor(float g, bool isNightMode) {
  const auto byte = [](float v) { return std::clamp(int(v), 0, 255); };
  if (isNightMode) {
    const float e = 132.f + 24.f * g;
    return {byte(0.94f * e), byte(0.98f * e), byte(1.05f * e)};
  }
  const float c = 241.f + 18.f * g;
  return {byte(std::min(1.01f * c, 255.f)), byte(std::min(0.992f * c, 255.f)), byte(std::min(0.958f * c, 255.f))};
}

QImage WatercolorPaperTextureCache::tileImage(bool isNightMode) {
  const QString key = isNightMode ? QStringLiteral("paper_tile_night") : QStringLiteral("paper_tile_day");
  {
    std::lock_guard lock(mutex_);
    if (const QImage* cached = tiles_.object(key)) {
      ++hits_;
      return *cached;
    }
  }
  const auto field = paperGrainField();
  QImage tile(kTileSide, kTileSide, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < kTileSide; ++y) {
    uchar* line = tile.scanLine(y);
    for (int x = 0; x < kTileSide; ++x) {
      const auto rgb = tileColor((*field)[size_t(y) * kTileSide + size_t(x)], isNightMode);
      line[4 * x] = uchar(rgb[0]);
      line[4 * x + 1] = uchar(rgb[1]);
      line[4 * x + 2] = uchar(rgb[2]);
      line[4 * x + 3] = 255;
    }
  }
  std::lock_guard lock(mutex_);
  tiles_.insert(key, new QImage(tile));
  ++generations_;
  return tile;
}

int WatercolorPaperTextureCache::textureGenerationCount() const {
  std::lock_guard lock(mutex_);
  return generations_;
}

int WatercolorPaperTextureCache::textureCacheHitCount() const {
  std::lock_guard lock(mutex_);
  return hits_;
}
