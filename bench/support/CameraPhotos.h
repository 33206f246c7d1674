#pragma once

// Photo-like 24-megapixel camera JPEGs for the benchmarks: blurred colour noise (so the JPEGs
// carry real entropy), tinted per file, each with the 1620-pixel Multi-Picture preview that
// Canon, Nikon and Sony cameras write after the main picture.
#include "MultiPictureJpeg.h"

#include <vips/vips8>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int kCameraWidth = 6000;
constexpr int kCameraHeight = 4000;
constexpr int kCameraPreviewWidth = 1620;
// The Multi-Picture type of a camera's large preview.
constexpr uint32_t kLargeThumbnailFullHd = 0x010002;

inline std::string jpegBuffer(const vips::VImage& image, int quality) {
  VipsBlob* blob = image.jpegsave_buffer(vips::VImage::option()->set("Q", quality));
  std::string bytes(static_cast<const char*>(blob->area.data), blob->area.length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// The noise every photo is tinted from; made once, in memory.
inline vips::VImage cameraNoise() {
  const auto noise = [](int seed) {
    return vips::VImage::gaussnoise(kCameraWidth, kCameraHeight,
                                    vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0)->set("seed", seed));
  };
  return vips::VImage::bandjoin(std::vector<vips::VImage>{noise(1), noise(2), noise(3)})
      .gaussblur(1.2)
      .cast(VIPS_FORMAT_UCHAR)
      .copy_memory();
}

inline vips::VImage cameraPhoto(const vips::VImage& noise, int index) {
  const double tint = (index % 50) / 100.0;
  return noise.linear({1.0 - tint, 0.8 + tint / 2, 1.0}, {10.0 * (index % 7), 0.0, 20.0 * tint}).cast(VIPS_FORMAT_UCHAR);
}

// Photo number `index`: the noise tinted, encoded with its preview after it.
inline std::string cameraJpeg(const vips::VImage& noise, int index) {
  const vips::VImage photo = cameraPhoto(noise, index);
  const vips::VImage preview = photo.resize(double(kCameraPreviewWidth) / kCameraWidth).cast(VIPS_FORMAT_UCHAR);
  return fixtures::withMultiPicturePreview(jpegBuffer(photo, 90), jpegBuffer(preview, 85), kLargeThumbnailFullHd);
}

// The same photo as a camera that stores no preview writes it.
inline std::string plainCameraJpeg(const vips::VImage& noise, int index) { return jpegBuffer(cameraPhoto(noise, index), 90); }

}  // namespace bench
