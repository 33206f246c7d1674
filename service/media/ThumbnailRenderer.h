#pragma once

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane {

// Turns a photo, RAW or video file into a JPEG whose longer edge is at most the asked size,
// upright (the stored orientation baked in, the tag dropped). It only ever hands out pixels
// that one of a few image and video decoders produced, never bytes of the file itself.
class ThumbnailRenderer {
 public:
  enum class Outcome { Rendered, Missing, Unsupported, TimedOut };
  struct Result {
    Outcome outcome = Outcome::Unsupported;
    std::string jpeg;
    std::string detail;
  };

  using Deadline = std::chrono::steady_clock::time_point;

  static constexpr int kJpegQuality = 82;
  // Images of more pixels are refused from their header, before any pixel is decoded: a file
  // of a few bytes may claim any size. 16384 × 16384, about 268 megapixels.
  static constexpr std::int64_t kPixelBudget = std::int64_t{16384} * 16384;
  // How long a render may take when the caller sets no deadline.
  static constexpr std::chrono::seconds kTimeLimit{10};

  // Pixels a photo's header claims (0 for RAW and video files, and when there is no header to
  // read); it reads no pixel, so a caller may look before it queues a render.
  static std::int64_t claimedPixels(const std::string& path);

  // Starts libvips once per process; render() calls it too.
  static void initialise();
  // Called first in main(), while the process has one thread: libvips sets VIPSHOME in the
  // environment as it starts, and a setenv() while another thread reads the environment (Qt,
  // fontconfig and SQLite all do) can crash that thread. Set here, libvips leaves it as it is.
  static void settleEnvironment(const char* argv0);
  // Whether libvips has started: a thread that ends before it did has nothing of it to free.
  static bool isInitialised();
  // RAW and video decoders are asked to give up at the deadline as they go (libraw between
  // its stages, libavformat between reads): such a render times out. libvips cannot be
  // asked, so callers that must not wait past a deadline render on a ThumbnailWorkerPool.
  static Result render(const std::string& path, int size);
  // decodeRaw: a RAW file's own sensor data makes the picture (demosaiced at half size when
  // that still fills `size`), and the camera's embedded preview only when it is at least
  // `size` on its longer edge. Without it the embedded preview serves whatever its size.
  static Result render(const std::string& path, int size, Deadline deadline, bool decodeRaw = false);
  // A camera JPEG's embedded preview as the upright 8-bit BGR pixels render() would draw from
  // it, never encoded: for analysis that reads pixels. Empty when render() would not take the
  // preview (no preview, too small, another frame, colours that need converting).
  static cv::Mat previewPixels(const std::string& path, int size);

 private:
  static Result renderImage(const std::string& path, int size);
  static Result renderRaw(const std::string& path, int size, const Deadline& deadline, bool decodeRaw);
  static Result renderVideo(const std::string& path, int size, const Deadline& deadline);
};

}  // namespace orvane
