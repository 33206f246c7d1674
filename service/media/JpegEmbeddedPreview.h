#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

// The large preview a camera stores after the main picture of a JPEG and lists in its
// Multi-Picture (APP2 "MPF") index. Decoding it is far cheaper than the full picture, which
// for a thumbnail only gets shrunk away.
class JpegEmbeddedPreview {
 public:
  // Previews claiming more bytes are not read.
  static constexpr std::size_t kMaxBytes = 16u << 20;

  // The JPEG bytes of the largest preview the index lists (by byte count), or nothing when the
  // file has no index, or one that points outside the file or at anything but a JPEG.
  static std::optional<std::string> read(const std::string& path);
};

}  // namespace orvane
