#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class MediaKind { None, Photo, Raw, Video };

// What the index keeps of one file's embedded metadata. Every field is absent when the file
// does not carry it or carries a value that makes no sense.
struct MediaInfo {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> captureTime;  // "yyyy:MM:dd HH:mm:ss", local wall time
  std::optional<std::string> cameraModel;
  std::optional<std::string> lensModel;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> durationSec;
  std::optional<std::string> contentIdentifier;
  bool isPanoramic = false;
  // EXIF orientation, 1 to 8; width and height above are as stored, before it is applied.
  int orientation = 1;
};

// Reads metadata with exiv2 (stills and RAW) and libavformat (videos). Safe to call from
// many threads at once; a damaged or hostile file yields an empty MediaInfo, never a throw.
class MediaProbe {
 public:
  // The kind of a file by its extension, in any letter case.
  static MediaKind kindOf(std::string_view fileName);
  // Empty when the file cannot be opened for reading at all.
  static std::optional<MediaInfo> probe(const std::string& path, MediaKind kind);

  // Exposed for the tests of the parsing rules.
  static std::optional<std::string> normalizeExifTime(std::string_view text);
  static bool parseIso6709(std::string_view text, double& latitude, double& longitude);

 private:
  static void initializeLibraries();
  static MediaInfo probeStill(const std::string& path);
  static MediaInfo probeVideo(const std::string& path);
};

}  // namespace orvane
