#include "media/OldCameraTimes.h"

#include "media/BoundedFile.h"
#include "media/CaptureTimes.h"
#include "media/MediaProbe.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orvane::OldCameraTimes {

namespace {

constexpr std::uint16_t kOlympusTextInfo = 0x0208;
constexpr std::uint32_t kMaxText = 64 << 10;
constexpr std::uint16_t kMaxEntries = 512;
constexpr std::uint16_t kCiffTimeStamp = 0x180e;
constexpr int kMaxCiffDepth = 4;
constexpr int kMaxCiffEntries = 2048;

// A date from its parts, when it is one that exists.
std::optional<std::string> fromParts(long year, long month, long day, long hour, long minute, long second) {
  char text[64];
  std::snprintf(text, sizeof text, "%04ld:%02ld:%02ld %02ld:%02ld:%02ld", year, month, day, hour, minute, second);
  if (std::strlen(text) != 19) return std::nullopt;
  auto time = MediaProbe::normalizeExifTime(text);
  if (!time || !CaptureTimes::wallSeconds(*time)) return std::nullopt;
  return time;
}

// Seconds counted on the camera's own clock from 1970: the wall time itself, no zone applied.
std::optional<std::string> fromClockSeconds(std::uint64_t seconds) {
  if (seconds == 0 || !CaptureTimes::inRange(static_cast<std::int64_t>(seconds))) return std::nullopt;
  return CaptureTimes::exifText(static_cast<std::int64_t>(seconds));
}

bool startsWith(const std::vector<char>& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Reconyx records keep six numbers from the second up to the year; HyperFire puts the month
// before the day, the later models the day before the month.
std::optional<std::string> reconyxTime(const std::array<long, 6>& v, bool monthFirst) {
  return monthFirst ? fromParts(v[5], v[3], v[4], v[2], v[1], v[0]) : fromParts(v[5], v[4], v[3], v[2], v[1], v[0]);
}

// Six 16-bit values at `at`, the note's `size` bytes holding them all.
std::optional<std::string> reconyxWords(const BoundedFile& file, std::uint64_t at, std::uint32_t from,
                                        std::uint32_t size, bool little, bool monthFirst) {
  if (from + 12 > size) return std::nullopt;
  std::array<long, 6> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto n = file.u16(at + from + 2 * i, little);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return reconyxTime(v, monthFirst);
}

std::optional<std::string> reconyx(const BoundedFile& file, std::uint64_t at, std::uint32_t size,
                                   const std::vector<char>& head, bool little) {
  // HyperFire and RapidFire: 16-bit values, the time from the 12th.
  if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x01 && static_cast<unsigned char>(head[1]) == 0xf1) {
    return reconyxWords(file, at, 22, size, little, true);
  }
  // HyperFire 2: the same values further on.
  if (startsWith(head, std::string_view("RECONYXH2\0", 10))) return reconyxWords(file, at, 62, size, little, false);
  if (startsWith(head, std::string_view("RECONYXUF\0", 10))) {
    // UltraFire: one byte each from 59, the year in two.
    if (size < 66) return std::nullopt;
    unsigned char b[5];
    const auto year = file.u16(at + 64, little);
    if (!file.read(at + 59, b, sizeof b) || !year) return std::nullopt;
    return reconyxTime({b[0], b[1], b[2], b[3], b[4], *year}, false);
  }
  return std::nullopt;
}

// The text block of an Olympus maker note's directory at `directory`, its offsets counted from
// one of `bases`.
std::optional<std::string> olympusText(const BoundedFile& file, std::uint64_t directory, bool little,
                                       const std::vector<std::uint64_t>& bases) {
  const auto count = file.u16(directory, little);
  if (!count || *count == 0 || *count > kMaxEntries) return std::nullopt;
  for (std::uint16_t i = 0; i < *count; ++i) {
    const std::uint64_t entry = directory + 2 + 12ull * i;
    const auto tag = file.u16(entry, little), type = file.u16(entry + 2, little);
    const auto items = file.u32(entry + 4, little), offset = file.u32(entry + 8, little);
    if (!tag || !type || !items || !offset) return std::nullopt;
    if (*tag != kOlympusTextInfo || (*type != 2 && *type != 7) || *items <= 4) continue;
    std::vector<char> text(std::min(*items, kMaxText));
    for (std::uint64_t base : bases) {
      if (!file.read(base + *offset, text.data(), text.size())) continue;
      if (auto time = pictureInfo(std::string_view(text.data(), text.size()))) return time;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ciffBlock(const BoundedFile& file, std::uint64_t start, std::uint64_t end, bool little,
                                     int depth, int& entriesLeft) {
  if (end < start + 6) return std::nullopt;
  const auto dirStart = file.u32(end - 4, little);
  if (!dirStart || *dirStart > end - start - 6) return std::nullopt;
  const std::uint64_t directory = start + *dirStart;
  const auto count = file.u16(directory, little);
  if (!count) return std::nullopt;
  for (std::uint16_t i = 0; i < *count && entriesLeft > 0; ++i, --entriesLeft) {
    const std::uint64_t entry = directory + 2 + 10ull * i;
    if (entry + 10 > end) return std::nullopt;
    const auto tag = file.u16(entry, little);
    const auto size = file.u32(entry + 2, little), offset = file.u32(entry + 6, little);
    if (!tag || !size || !offset) return std::nullopt;
    const std::uint16_t location = *tag & 0xc000, id = *tag & 0x3fff, format = *tag & 0x3800;
    if (id == kCiffTimeStamp) {
      // The seconds in the directory itself, or at the front of the record in the data.
      if (location == 0x4000) return fromClockSeconds(*size);
      if (location == 0 && *size >= 4 && *offset <= *dirStart && *size <= *dirStart - *offset) {
        if (const auto seconds = file.u32(start + *offset, little)) return fromClockSeconds(*seconds);
      }
      continue;
    }
    if ((format == 0x2800 || format == 0x3000) && location == 0 && depth < kMaxCiffDepth && *offset <= *dirStart &&
        *size <= *dirStart - *offset) {
      if (auto time = ciffBlock(file, start + *offset, start + *offset + *size, little, depth + 1, entriesLeft)) {
        return time;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pictureInfo(std::string_view text) {
  static constexpr std::string_view kKey = "TimeDate=";
  const std::size_t at = text.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(at + kKey.size());
  std::size_t digits = 0;
  while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
  const bool ends = digits == value.size() || value[digits] == ' ' || value[digits] == '\r' ||
                    value[digits] == '\n' || value[digits] == '\0' || value[digits] == '\t';
  if (digits >= 1 && digits <= 10 && ends) return fromClockSeconds(std::stoull(std::string(value.substr(0, digits))));
  auto time = MediaProbe::normalizeExifTime(value.substr(0, 19));
  if (!time || !CaptureTimes::wallSeconds(*time)) return std::nullopt;
  return time;
}

std::optional<std::string> makerNote(const BoundedFile& file, std::uint64_t at, std::uint32_t size,
                                     std::uint64_t tiffBase, bool little) {
  std::vector<char> head(std::min<std::uint32_t>(size, 16));
  if (head.size() < 2 || !file.read(at, head.data(), head.size()) || at + size > file.size()) return std::nullopt;
  if (auto time = reconyx(file, at, size, head, little)) return time;
  if (startsWith(head, std::string_view("OLYMPUS\0", 8)) && head.size() >= 12 && (head[8] == 'I' || head[8] == 'M') &&
      head[9] == head[8]) {
    // The newer header names its own byte order and counts offsets from the note's start.
    return olympusText(file, at + 12, head[8] == 'I', {at, tiffBase});
  }
  if (startsWith(head, std::string_view("OLYMP\0", 6)) || startsWith(head, std::string_view("EPSON\0", 6))) {
    return olympusText(file, at + 8, little, {tiffBase, at});
  }
  return std::nullopt;
}

std::optional<std::string> ciffHeap(const BoundedFile& file, std::uint64_t at, std::uint64_t size) {
  unsigned char header[14];
  if (size < sizeof header || !file.read(at, header, sizeof header)) return std::nullopt;
  if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')) ||
      std::memcmp(header + 6, "HEAPJPGM", 8) != 0) {
    return std::nullopt;
  }
  const bool little = header[0] == 'I';
  const auto headerLength = file.u32(at + 2, little);
  if (!headerLength || *headerLength < sizeof header || *headerLength >= size) return std::nullopt;
  int entriesLeft = kMaxCiffEntries;
  return ciffBlock(file, at + *headerLength, at + size, little, 0, entriesLeft);
}

}  // namespace orvane::OldCameraTimes
