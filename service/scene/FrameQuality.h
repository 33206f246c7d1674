#pragma once

#include <opencv2/core.hpp>

namespace orvane {

// The tones of a picture: median brightness (0…1) and the shares of clipped pixels.
struct FrameTones {
  double median = 0.5;
  double highClip = 0;  // share of pixels at 250 or above
  double lowClip = 0;   // share of pixels at 5 or below
};

// How sharp and how well exposed a picture is, measured one way wherever frames are compared
// (ranking a burst's frames, the cull analysis). It takes 8-bit grey pixels: reading and
// sizing them is the caller's, so the numbers compare only between pictures of one size.
class FrameQuality {
 public:
  // Variance of the Laplacian in the three sharpest tiles of a 4×4 grid, so a sharp subject
  // before a soft background counts as sharp.
  static double sharpness(const cv::Mat& gray);
  static FrameTones tones(const cv::Mat& gray);
  // 0…1: mid-tones near the middle grey, less what is clipped at either end.
  static double exposure(const FrameTones& tones);
};

}  // namespace orvane
