#pragma once

#include "index/Database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What burst detection needs of one photo beyond the index: the fraction of a second it was
// taken at, and a few measures of a small rendering of it: sharpness and tones as FrameQuality
// measures them for every comparison of frames (the cull analysis too), and an 8×8 grey
// signature for comparing frames.
struct BurstMeasure {
  std::optional<int> subSecMs;
  double sharpness = 0;
  double brightness = 0.5;  // the median, 0 … 1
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
  // The way of measuring the stored measures were taken with (meta "burst_measures_version");
  // measures of another way are dropped once.
  static constexpr const char* kVersion = "2";

  // Reads and renders the file; a file that cannot be decoded gets neutral measures.
  static BurstMeasure measure(const std::string& path);

  // Measures are stored by path while the file's size and mtime match (the index revision
  // does not move: these are not index changes).
  struct Stamp {
    std::string path;
    std::int64_t size = 0;
    double mtime = 0;
  };
  // Files measured in one go between two saves.
  static constexpr std::size_t kBatch = 64;

  // The stored measures; none for a file not measured yet (or changed since).
  static std::vector<std::optional<BurstMeasure>> stored(Database& db, const std::vector<Stamp>& files);
  // Measures the files a few at a time and saves each batch as it is done, so what is done
  // stays done when the work stops. `progress` hears how many were measured after each batch;
  // `stop` is asked between batches. Files left when it stops keep neutral measures.
  static std::vector<BurstMeasure> measureAndStore(Database& db, const std::vector<Stamp>& files,
                                                   const std::function<void(std::size_t)>& progress = {},
                                                   const std::function<bool()>& stop = {});
  // The stored measures, and the others measured now and stored.
  static std::vector<BurstMeasure> cached(Database& db, const std::vector<Stamp>& files);
};

}  // namespace orvane
