#include "BurstProFixtures.h"

#include "DngWriter.h"

#include <QFile>

#undef signals
#include <vips/vips8>

namespace burstfixtures {

using vips::VImage;

VImage scene(int width, int height, int variant) {
  const VImage xy = VImage::xyz(width, height);
  const VImage x = xy[0], y = xy[1];
  const double tint = 12.0 * (variant % 5);
  // (The static bandjoin: called on an image, it would leave that image out.)
  const VImage sky = VImage::bandjoin(
      {y * (120.0 / height) + 60 + tint, y * (90.0 / height) + 110, VImage::black(width, height) + 200 - tint});
  const VImage stripes = ((x + 2 * variant) / 3).cast(VIPS_FORMAT_INT) % 2 * 120 + 40;
  const VImage ground = VImage::bandjoin({stripes, stripes * 0.8 + 30, stripes * 0.4 + tint});
  return (y > height * 0.6).ifthenelse(ground, sky).cast(VIPS_FORMAT_UCHAR);
}

std::vector<uint8_t> rgbOf(const VImage& image) {
  size_t size = 0;
  void* data = image.write_to_memory(&size);
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return out;
}

bool writeSceneJpeg(const QString& path, int width, int height, int orientation, int variant) {
  try {
    VImage stored = scene(width, height, variant);
    // Orientation 6: stored a quarter turn anticlockwise, shown turned clockwise.
    if (orientation == 6) stored = stored.rot(VIPS_ANGLE_D270);
    stored = stored.copy();
    stored.set("orientation", orientation);
    stored.jpegsave(QFile::encodeName(path).constData(), VImage::option()->set("Q", 90));
    return true;
  } catch (const vips::VError&) {
    return false;
  }
}

bool writeSceneDng(const QString& path, int width, int height, int variant) {
  const std::vector<uint8_t> rgb = rgbOf(scene(width, height, variant));
  return fixtures::writeBayerDng(QFile::encodeName(path).toStdString(), rgb.data(), width, height, 1);
}

bool writeTruncatedCopy(const QString& from, const QString& to, double fraction) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = in.readAll();
  return out.write(bytes.left(qsizetype(bytes.size() * fraction))) >= 0;
}

}  // namespace burstfixtures
