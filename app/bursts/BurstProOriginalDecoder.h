#pragma once

#include "bursts/BurstProDecodedImage.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Decodes a frame's file at its full pixel size, upright: libvips for JPEG, HEIC, TIFF, PNG,
// WebP and GIF (EXIF orientation applied, embedded profiles converted to sRGB), libraw for
// RAW (the camera's flip applied). Files are outside input, so a decode is bounded: a header
// past a gigapixel or 65,535 pixels a side is refused, a larger picture than the pixel
// ceiling is decoded scaled down to it (and is then no full-resolution original), and at
// most two decodes run at once. A request cancelled before its turn never starts; a running
// one stops at the decoder's next check.
class BurstProOriginalDecoder {
 public:
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  static constexpr int kMaxConcurrentDecodes = 2;
  // 100 Mi pixels: every current camera's full frame (4 bytes a pixel decoded, 400 MiB).
  static constexpr qint64 kMaxDecodedPixels = 100LL * 1024 * 1024;
  static constexpr qint64 kMaxHeaderPixels = 1000LL * 1000 * 1000;
  static constexpr int kMaxHeaderSide = 65535;
  // A RAW this small is a thumbnail in disguise, not a frame.
  static constexpr int kRawShortSideFloor = 320;

  // Blocking. None when the file is missing, unreadable, not a photo, refused, cancelled, or
  // fails to decode (a truncated or corrupt file among them).
  static std::optional<BurstProDecodedImage> decode(const QString& path, const CancelFlag& cancel = nullptr,
                                                    qint64 maxPixels = kMaxDecodedPixels);
  // decode() on the decode threads.
  static QFuture<std::optional<BurstProDecodedImage>> decodeAsync(const QString& path, CancelFlag cancel);

  // The bitmap counts as the original when both sides reach 95 % of the expected ones.
  static bool isFullResolution(int width, int height, int expectedWidth, int expectedHeight);

  // Decodes that started (not skipped as cancelled), and the most that ever ran at once.
  static int startedDecodes();
  static int peakConcurrentDecodes();
  // Tests: run at each stage libraw reports of a cancellable RAW decode, before its cancel
  // flag is looked at; `developing` once the raw data is being read and developed (not
  // while the file is opened). Empty: none.
  static void setRawProgressHookForTests(std::function<void(bool developing)> hook);
};
