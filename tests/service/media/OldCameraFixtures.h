#pragma once

#include <cstdint>
#include <optional>
#include <string>

// JPEGs laid out as old and special cameras lay out their capture times, written byte by byte,
// with switches that put wrong offsets and lengths where damage puts them.
namespace oldcameras {

constexpr std::uint32_t kOlympusSeconds = 908980327;  // on the camera's clock
inline const std::string kOlympusTime = "1998:10:21 14:32:07";
constexpr std::uint32_t kCanonSeconds = 958297282;
inline const std::string kCanonTime = "2000:05:14 09:41:22";
inline const std::string kReconyxTime = "2011:01:13 17:53:27";

// An Olympus compact: no EXIF dates, "TimeDate=" in the maker note's picture-info text.
struct OlympusLayout {
  bool textFromNote = false;               // text offset counted from the maker note
  bool newHeader = false;                  // "OLYMPUS\0MM": its own (big-endian) order and base
  std::optional<std::string> dateText;     // TimeDate written as this text; "" for no TimeDate
  std::optional<std::uint32_t> noteSize, noteAt, textAt, textSize;
  std::optional<std::uint16_t> noteEntries;
};
std::string olympusJpeg(std::uint32_t seconds, const OlympusLayout& layout = {});

// An early PowerShot: JFIF and a CIFF heap in APP0 with the time stamp under ImageProps.
struct CanonLayout {
  bool bigEndian = false;
  bool nested = false;  // the time one directory deeper
  std::optional<std::uint32_t> rootDirStart, headerLength, subSize, timeAt;
  std::optional<std::uint16_t> rootCount;
};
std::string canonJpeg(std::uint32_t seconds, const CanonLayout& layout = {});

// A Reconyx trail camera: the time only in its binary maker note (second, minute, hour, then
// month and day, or day and month on the later models, and the year), optionally an EXIF
// original time beside it.
enum class Reconyx { HyperFire, UltraFire, HyperFire2 };
std::string reconyxJpeg(Reconyx model, int monthField = 1, int dayField = 13,
                        const std::optional<std::string>& exifOriginal = {},
                        std::optional<std::uint32_t> noteSize = {});

// An APP12 "picture info" segment, as some Olympus and Agfa compacts wrote.
std::string app12Jpeg(std::uint32_t seconds);

// Where the segment written in front of the picture ends.
std::size_t metadataLength(const std::string& jpeg);

}  // namespace oldcameras
