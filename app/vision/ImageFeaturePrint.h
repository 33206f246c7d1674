#pragma once

#include <QImage>

#include <optional>
#include <vector>

// A small description of a picture's look for telling similar photos apart: its colour
// layout on an 8 × 8 grid (Lab), its colour histogram and its edge directions on a 4 × 4
// grid. Each block is scaled to unit length, so the distance of two prints lies in 0 … 2:
// 0 for the same picture, about 0.3 for two shots of one scene, near 1 for unrelated ones.
class ImageFeaturePrint {
 public:
  // Nothing for a null picture.
  static std::optional<ImageFeaturePrint> of(const QImage& image);

  float distanceTo(const ImageFeaturePrint& other) const;

  // Both prints, then their distance; nothing when either picture gives none.
  static std::optional<float> distance(const QImage& a, const QImage& b);

 private:
  std::vector<float> values_;
};
