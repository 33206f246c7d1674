#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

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

// The portrait the face fixtures start from, a photo that a Debian package ships
// (python3-skimage, else opencv-doc).
QString portraitSource();
// A burst of `count` JPEG frames of that portrait enlarged to `width` pixels, each a little
// brighter than the one before, shot 0.2 s apart by one camera; the frames whose index is in
// `closedEyes` have the face's eyes painted shut. The paths in order; none when the portrait
// is missing or no face is found in it.
QStringList writePortraitBurst(const QString& folder, int count, const QSet<int>& closedEyes, int width = 2400);

}  // namespace burstfixtures
