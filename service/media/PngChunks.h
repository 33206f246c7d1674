#pragma once

#include <string>

namespace orvane {

// libpng allocates what a chunk claims before it reads it: a 113-byte file claiming a 2 GB text
// chunk took 2 GB of memory, and a few such requests at once would take the service down.
class PngChunks {
 public:
  // Whether every chunk of a PNG fits in the file (up to its end chunk); anything that is not a
  // PNG passes, as does a file that cannot be read (its loader says why).
  static bool fitTheFile(const std::string& path);
};

}  // namespace orvane
