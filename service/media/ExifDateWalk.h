#pragma once

#include <optional>
#include <string>

namespace orvane {

// The standard EXIF date tags, read by a walk of the file's TIFF structure that trusts none
// of its counts and offsets: for the files whose EXIF directory exiv2 rejects or cannot reach
// (old compacts with offsets counted from the wrong place, truncated or looping directories).
// Texts are as stored, "yyyy:MM:dd HH:mm:ss" as the camera wrote it; each is a valid date.
struct ExifDates {
  std::optional<std::string> original;   // DateTimeOriginal
  std::optional<std::string> digitized;  // CreateDate (DateTimeDigitized)
  std::optional<std::string> modified;   // IFD0 DateTime
  // The original time of a maker note (Olympus picture info, Reconyx), an early PowerShot's
  // CIFF heap or an APP12 picture-info segment.
  std::optional<std::string> maker;
};

class ExifDateWalk {
 public:
  // A JPEG's EXIF segment or a TIFF-based file (TIFF, DNG and most RAW formats). Never throws;
  // reads a bounded number of bytes, all inside the file.
  static ExifDates read(const std::string& path);
};

}  // namespace orvane
