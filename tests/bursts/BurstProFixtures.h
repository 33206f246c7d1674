#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vips {
class VImage;
}

// Frame files written on the fly for the pro culling tests, the demo and the benchmark.
namespace burstfixtures {

// A photo-like picture: a sky gradient over ground of fine stripes that only 1:1 resolves;
// `variant` shifts its colours, so frames of one burst differ a little.
vips::VImage scene(int width, int height, int variant = 0);
// The picture's pixels, three bytes each, rows top down.
std::vector<uint8_t> rgbOf(const vips::VImage& image);
// A JPEG (quality 90) of the scene that a viewer honouring `orientation` (1 or 6) shows upright.
bool writeSceneJpeg(const QString& path, int width, int height, int orientation = 1, int variant = 0);
// A DNG whose sensor samples the scene: it develops into the same picture.
bool writeSceneDng(const QString& path, int width, int height, int variant = 0);
// The first `fraction` of a file's bytes, as a card does with a frame it did not finish.
bool writeTruncatedCopy(const QString& from, const QString& to, double fraction);

}  // namespace burstfixtures
