// bin/qa-raw photo.jpg twin.dng [orientation]: writes a DNG whose RGGB sensor data samples the
// photo (turned upright by its own orientation tag when it has one), stored with the given
// orientation (1 by default).
#include "DngWriter.h"

#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qa-raw photo.jpg twin.dng [orientation]\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setAutoTransform(true);
  const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) {
    std::fprintf(stderr, "qa-raw: cannot read %s\n", argv[1]);
    return 1;
  }
  // Even sizes: the sensor pattern repeats every two pixels.
  const int width = image.width() & ~1, height = image.height() & ~1;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) std::copy_n(image.constScanLine(y), width * 3, rgb.data() + size_t(y) * width * 3);
  const int orientation = argc > 3 ? std::atoi(argv[3]) : 1;
  return fixtures::writeBayerDng(argv[2], rgb.data(), width, height, orientation) ? 0 : 1;
}
