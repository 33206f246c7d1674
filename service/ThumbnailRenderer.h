#pragma once

#include <string>

namespace orvane {

// Turns a photo, RAW or video file into a JPEG whose longer edge is at most the asked size,
// upright (the stored orientation baked in, the tag dropped). It only ever hands out pixels
// that one of a few image and video decoders produced, never bytes of the file itself.
class ThumbnailRenderer {
 public:
  enum class Outcome { Rendered, Missing, Unsupported };
  struct Result {
    Outcome outcome = Outcome::Unsupported;
    std::string jpeg;
    std::string detail;
  };

  static constexpr int kJpegQuality = 82;

  // Starts libvips once per process; render() calls it too.
  static void initialise();
  static Result render(const std::string& path, int size);

 private:
  static Result renderImage(const std::string& path, int size);
  static Result renderRaw(const std::string& path, int size);
  static Result renderVideo(const std::string& path, int size);
};

}  // namespace orvane
