#pragma once

#include "index/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What burst detection needs of one photo beyond the index: the fraction of a second it was
// taken at, and a few measures of a small rendering of it: sharpness (variance of the
// Laplacian), mean brightness, the share of clipped highlights and shadows, and an 8×8 grey
// signature for comparing frames. The same measures rank frames wherever frames are culled.
struct BurstMeasure {
  std::optional<int> subSecMs;
  double sharpness = 0;
  double brightness = 0.5;  // 0 … 1
  double highlights = 0;    // share of pixels at 250 or above
  double shadows = 0;       // share of pixels at 5 or below
  std::vector<std::uint8_t> signature;  // 64 grey values, empty when nothing could be decoded

  // 0 … 100, how alike two frames look; absent when either has no signature.
  static std::optional<double> similarity(const BurstMeasure& a, const BurstMeasure& b);
  // 0 … 1: 1 for a well exposed frame, less for a dark, bright or clipped one.
  double exposureQuality() const;
};

class BurstMeasures {
 public:
  static constexpr int kRenderEdge = 192;

  // Reads and renders the file; a file that cannot be decoded gets neutral measures.
  static BurstMeasure measure(const std::string& path);

  // The stored measures of files whose size and mtime still match; the rest are measured now
  // and stored (the index revision does not move: these are not index changes).
  struct Stamp {
    std::string path;
    std::int64_t size = 0;
    double mtime = 0;
  };
  static std::vector<BurstMeasure> cached(Database& db, const std::vector<Stamp>& files);
};

}  // namespace orvane
