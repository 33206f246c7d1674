/*
 * Applies noise reduction, blurring, posterizing and colour adjustment to 8-bit matrices, with no
 * state kept between calls. Filters that must see colour alone pass a lambda to onColour, which
 * splits off a fourth channel, runs the lambda on three channels and joins the channel again. The
 * lambdas must therefore return a matrix of the same size and depth as they were given, or the
 * merge fails.
 */
#include "ImageFilters.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Runs `filter` on the colour channels and puts alpha back unchanged.
template <class Filter>
cv::Mat onColour(const cv::Mat& image, Filter filter) {
  if (image.empty()) return image;
  // The split is needed because cv::bilateralFilter accepts only one or three channels.
  if (image.channels() != 4) return filter(image);
  cv::Mat rgb, alpha;
  cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
  cv::extractChannel(image, alpha, 3);
  const cv::Mat out = filter(rgb);
  std::vector<cv::Mat> planes;
  cv::split(out, planes);
  planes.push_back(alpha);
  cv::Mat merged;
  cv::merge(planes, merged);
  return merged;
}

}  // namespace

namespace ImageFilters {

cv::Mat reduceNoise(const cv::Mat& image, double noiseLevel, double sharpness) {
  return onColour(image, [&](const cv::Mat& rgb) {
    cv::Mat smooth;
    // A noise level of 0.016 gives a colour sigma of 0.016 × 255 × 2 = 8.16; the floor of 1
    // applies to levels near 0.
    cv::bilateralFilter(rgb, smooth, 5, std::max(1.0, noiseLevel * 255 * 2), 1.5, cv::BORDER_REPLICATE);
    if (sharpness <= 0) return smooth;
    cv::Mat soft;
    cv::GaussianBlur(smooth, soft, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
    cv::Mat sharp;
    // Equals smooth + sharpness × (smooth − soft). The two weights add up to 1, so flat areas keep
    // their value.
    cv::addWeighted(smooth, 1 + sharpness, soft, -sharpness, 0, sharp);
    return sharp;
  });
}

cv::Mat median3(const cv::Mat& image) {
  if (image.empty()) return image;
  cv::Mat out;
  cv::medianBlur(image, out, 3);
  return out;
}

cv::Mat gaussian(const cv::Mat& image, double radius) {
  // The clone gives the caller pixels of its own, since copying a cv::Mat only shares the buffer.
  if (image.empty() || radius <= 0) return image.clone();
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
  return out;
}

cv::Mat posterize(const cv::Mat& image, double levels) {
  return onColour(image, [&](const cv::Mat& rgb) {
    // At least one step, so the division below never meets zero. With 5 levels there are 4 steps,
    // and v = 100 becomes round(1.57) = 2, then 2 / 4 × 255, rounded to 128.
    const double steps = std::max(1.0, levels - 1);
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
      lut.at<uchar>(v) = cv::saturate_cast<uchar>(std::round(std::round(v / 255.0 * steps) / steps * 255));
    }
    cv::Mat out;
    cv::LUT(rgb, lut, out);
    return out;
  });
}

cv::Mat colorControls(const cv::Mat& image, double saturation, double contrast, double brightness) {
  return onColour(image, [&](const cv::Mat& rgb) {
    cv::Mat f;
    // Worked in float so that values outside 0 … 1 survive the steps in between; only the last
    // conversion clamps them.
    rgb.convertTo(f, CV_32FC3, 1 / 255.0);
    cv::Mat luma;
    cv::transform(f, luma, cv::Matx13f(0.2126f, 0.7152f, 0.0722f));
    cv::Mat lumaRgb;
    cv::cvtColor(luma, lumaRgb, cv::COLOR_GRAY2RGB);
    cv::Mat mixed = lumaRgb + (f - lumaRgb) * saturation;
    mixed += cv::Scalar::all(brightness);
    // Contrast comes after brightness: 0.6 with brightness 0.1 and contrast 2 gives 0.9, while the
    // other order would give 0.8.
    mixed = (mixed - cv::Scalar::all(0.5)) * contrast + cv::Scalar::all(0.5);
    cv::Mat out;
    mixed.convertTo(out, CV_8UC3, 255.0);
    return out;
  });
}

}  // namespace ImageFilters
