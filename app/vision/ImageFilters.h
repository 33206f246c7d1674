#pragma once

#include <opencv2/core.hpp>

// The few picture filters the studio paints with, on 8-bit RGB or RGBA matrices (alpha, when
// present, passes through). Each says which OpenCV operation stands for it and how the
// parameters are read.
namespace ImageFilters {

// Smooths flat areas and keeps edges: a bilateral filter whose colour threshold is the noise
// level (0 … 1 of the full range, times 2 so a level of 0.016 smooths differences of about 8
// of 255), then an unsharp mask of `sharpness` (0: none, 1: the detail added once more).
cv::Mat reduceNoise(const cv::Mat& image, double noiseLevel, double sharpness);
// Each pixel the median of its 3 × 3 neighbourhood.
cv::Mat median3(const cv::Mat& image);
// Gaussian blur with the radius read as sigma in pixels; edges extend the border pixels.
cv::Mat gaussian(const cv::Mat& image, double radius);
// `levels` steps per channel (fractional levels allowed): v → round(v × (levels − 1)) / (levels − 1).
cv::Mat posterize(const cv::Mat& image, double levels);
// Saturation mixes with the Rec. 709 luma (1 unchanged, 0 grey), brightness is added (−1 … 1
// of the range), contrast scales around the middle grey.
cv::Mat colorControls(const cv::Mat& image, double saturation, double contrast, double brightness);

}  // namespace ImageFilters
