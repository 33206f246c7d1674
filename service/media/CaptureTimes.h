#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Capture times as files hold them, and writing new ones.
//
// Times are wall-clock times without a zone, as EXIF keeps them, counted as seconds on a
// zone-less axis so that shifting is plain arithmetic. A file's times are written where its
// format lets us write safely: JPEG, TIFF, PNG and DNG in the file itself (the EXIF
// DateTimeOriginal, CreateDate and ModifyDate, and the XMP copies of them the file already
// has; OffsetTime* stay as they are and stay true, since only the wall time moves); RAW
// formats of one maker, HEIF and videos in an XMP sidecar, never rewriting the file.
namespace CaptureTimes {

// Tag key (exiv2's name) to its value as stored; none: the tag is absent (or is to be
// removed, in a set of values to write).
using TagValues = std::map<std::string, std::optional<std::string>>;

enum class WriteMode { Embedded, Sidecar, Unsupported };

constexpr std::int64_t kEarliest = 0;            // 1970-01-01 00:00:00
constexpr std::int64_t kLatest = 4133980799;     // 2100-12-31 23:59:59

// "yyyy:MM:dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-ddTHH:mm:ss…" (the first 19
// characters count) as seconds; none for anything else, or a date that does not exist.
std::optional<std::int64_t> wallSeconds(std::string_view text);
std::string exifText(std::int64_t seconds);   // "yyyy:MM:dd HH:mm:ss"
std::string shownText(std::int64_t seconds);  // "yyyy-MM-dd HH:mm:ss"
bool inRange(std::int64_t seconds);
// A local file time (seconds since the epoch) as the wall time of this machine, and back.
std::int64_t wallOfEpoch(std::int64_t epochSeconds);
std::int64_t epochOfWall(std::int64_t wallSeconds, const std::optional<std::string>& offset);

WriteMode writeModeOf(const std::string& path);
// The tags an embedded edit reads and writes.
const char* const* timeTagKeys();

// The time tags of a file, as stored. Throws std::runtime_error with the user's words when
// exiv2 refuses the file.
TagValues readTags(const std::string& path);
// The time the file says it was taken: DateTimeOriginal, else what the index reads.
std::optional<std::int64_t> captureTime(const std::string& path, const TagValues& tags);
// New values for the tags: each present date moved by `shift` seconds, or set to `target`;
// a missing DateTimeOriginal is set to `after`. Only values that change are listed.
TagValues shiftedTags(const TagValues& tags, std::optional<std::int64_t> shift, std::optional<std::int64_t> target,
                      std::int64_t after);
// The file's bytes with the values written (none removes a tag). Throws std::runtime_error.
std::string rewritten(std::string_view bytes, const TagValues& values);
// The same bytes in two parts, to be written one after the other, each byte once: a JPEG's
// segments before its image data as exiv2 rewrote them (`head`), then the rest of the file as
// it was (`tail`, a view into `bytes`); any other format whole in `head`.
struct Rewritten {
  std::string head;
  std::string_view tail;
};
Rewritten rewrittenParts(std::string_view bytes, const TagValues& values);

// The sidecar an edit of the file goes to: one it has, else a new one ("name.xmp" for a RAW,
// "name.ext.xmp" otherwise, so a RAW and its HEIF twin do not share one).
std::string sidecarOf(const std::string& path);
// The sidecar named after the whole file ("name.ext.xmp"), the one it has or a new one: for a
// RAW whose name without its extension another photo of the same edit shares.
std::string ownSidecarOf(const std::string& path);
// The capture time a sidecar of the file holds, if any.
std::optional<std::int64_t> sidecarTime(const std::string& path);
// A sidecar packet (empty for a new one) with the capture time written. Throws.
std::string sidecarPacket(const std::string& packet, std::int64_t after, const std::optional<std::string>& offset);

}  // namespace CaptureTimes

}  // namespace orvane
