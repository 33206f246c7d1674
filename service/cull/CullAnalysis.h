#pragma once

#include "cull/CullSessions.h"

#include <nlohmann/json.hpp>

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Technical analysis of one group of photos, from their pixels: how sharp each frame is
// beside the others of the group, how well it is exposed, how large it is, where its detail
// sits, and for faces whether they are whole and their eyes open. Each photo gets a 0–100
// score and short reasons; the best scoring frame is the group's best candidate.
//
// Signals (all 0…1):
//   - norm_sharpness: the photo's detail (variance of the Laplacian in its sharpest tiles)
//     over the sharpest frame's of the group; a single frame is measured against a fixed
//     reference instead;
//   - exposure_score: mid-tones near the middle grey, less what is clipped at either end;
//   - resolution_score: megapixels over 20;
//   - composition_score: how near the centre of detail lies to the centre or a third line;
//   - has_face, and with a face large enough to judge, eye_open_score (eyes found per face)
//     and edge_cut_penalty (a face cut by the frame's edge);
//   - horizon_level_score, where the frame shows a horizon: how level it is (informs only).
class CullAnalysis {
 public:
  static constexpr const char* kVersion = "orvane-cull-1";
  // The size the pixels are measured at: a frame whose focus missed by a few pixels of a
  // 24-MP sensor still shows it, and JPEGs decode at half size.
  static constexpr int kMeasureEdge = 3000;

  struct Frame {
    std::string path;
    bool hasRaw = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
  };

  // What the pixels of one frame show, before the group is compared.
  struct Measure {
    bool read = false;
    double detail = 0;
    double exposure = 0;
    double highClip = 0;
    double lowClip = 0;
    double composition = 0;
    int faces = 0;
    std::optional<double> eyesOpen;
    bool faceCut = false;
    std::optional<double> horizonLevel;
  };

  // Measures the pixels of a picture (8-bit BGR).
  static Measure measure(const cv::Mat& bgr);
  // Measures the group's files (a few at a time) and scores them. `analysis` receives the
  // group's record: version, analyzed_at, best_path, best_reason, photo_count, note.
  static std::vector<CullSessions::PhotoAnalysis> analyse(const std::vector<Frame>& frames, nlohmann::json& analysis);
  // Scores frames already measured.
  static std::vector<CullSessions::PhotoAnalysis> score(const std::vector<Frame>& frames,
                                                        const std::vector<Measure>& measures,
                                                        nlohmann::json& analysis);
};

}  // namespace orvane
