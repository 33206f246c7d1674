#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

enum class MediaKind { None, Photo, Raw, Video };

// What the index keeps of one file's embedded metadata. Every field is absent when the file
// does not carry it or carries a value that makes no sense.
struct MediaInfo {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> captureTime;  // "yyyy:MM:dd HH:mm:ss", local wall time
  std::optional<int> subSecMs;  // the capture time's fraction of a second, 0 to 999
  std::optional<std::string> cameraModel;
  std::optional<std::string> lensModel;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> durationSec;
  // How the photo was taken, for captions: focal length in mm, f-number, ISO speed.
  std::optional<double> focalMm;
  std::optional<double> aperture;
  std::optional<int> iso;
  std::optional<std::string> contentIdentifier;
  bool isPanoramic = false;
  // EXIF orientation, 1 to 8; width and height above are the upright picture's, with it (or a
  // HEIF container's own rotation and crop, or the RAW decoder's turn) applied.
  int orientation = 1;
};

// A still's size as its file stores it, before its orientation turns it: the upright size
// with a quarter turn (orientations 5 to 8) undone. The system photo library keeps a
// resource at this size, so a photo is matched with the library by it.
inline std::pair<std::int64_t, std::int64_t> storedSize(std::int64_t width, std::int64_t height, int orientation) {
  return orientation >= 5 && orientation <= 8 ? std::pair{height, width} : std::pair{width, height};
}

// Where a photo's position was found.
struct MediaPosition {
  double latitude = 0;
  double longitude = 0;
  std::string source;  // "exif", "xmp" (embedded) or the sidecar's path
};

// Reads metadata with exiv2 (stills and RAW) and libavformat (videos). Safe to call from
// many threads at once; a damaged or hostile file yields an empty MediaInfo, never a throw.
class MediaProbe {
 public:
  // The kind of a file by its extension, in any letter case.
  static MediaKind kindOf(std::string_view fileName);
  // Empty when the file cannot be opened for reading at all.
  static std::optional<MediaInfo> probe(const std::string& path, MediaKind kind);

  // A still's position wherever exiv2 finds one: the EXIF GPS block, the file's embedded XMP,
  // then the XMP sidecars given (those that exist). A position at 0°, 0° counts as none.
  static std::optional<MediaPosition> readPosition(const std::string& path, const std::vector<std::string>& sidecars);

  // Exposed for the tests of the parsing rules.
  // An XMP GPS coordinate: "DDD,MM,SSk", "DDD,MM.mmk" (k one of N, S, E, W) or signed degrees.
  static std::optional<double> parseXmpCoordinate(std::string_view text, bool latitude);
  static std::optional<std::string> normalizeExifTime(std::string_view text);
  // An XMP or IPTC date ("2024-06-01", "2024-06-01T08:30+02:00", "2024-06-01T08:30:15.5Z") as
  // its wall-clock time, the zone dropped.
  static std::optional<std::string> normalizeXmpTime(std::string_view text);
  static bool parseIso6709(std::string_view text, double& latitude, double& longitude);
  // Test seam: the next failingReads still reads throw inside exiv2's reading, and the next
  // lostXmp ones lose their decoded XMP as a failed decode would.
  static void injectFaultsForTest(int failingReads, int lostXmp);
  // Test seam: reading a file whose path ends in suffix takes delay longer (as on a slow
  // disk); an empty suffix slows nothing.
  static void slowReadsForTest(const std::string& suffix, std::chrono::milliseconds delay);

  // Sets exiv2 and libav up once per process (logging off, BMFF on, the XMP parser's lock);
  // everything else here calls it.
  static void initializeLibraries();

 private:
  static MediaInfo probeStill(const std::string& path);
  static MediaInfo probeVideo(const std::string& path);
};

}  // namespace orvane
