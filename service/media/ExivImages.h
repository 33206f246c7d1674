#pragma once

#include <exiv2/exiv2.hpp>

namespace orvane {

// Every file the service hands exiv2 for its metadata goes through here. exiv2 picks its reader
// by the bytes, not the name, and its video readers abort the process or loop for minutes on a
// few crafted bytes: a file that reads as a video (or as nothing exiv2 knows) is refused before
// any reader runs. Videos' metadata comes from libavformat.
class ExivImages {
 public:
  // The opened image; throws std::runtime_error when refused or unreadable.
  static Exiv2::Image::AutoPtr open(Exiv2::BasicIo::AutoPtr io);
  static bool isVideoType(int type);
};

}  // namespace orvane
