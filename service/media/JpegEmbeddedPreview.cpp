#include "media/JpegEmbeddedPreview.h"

#include "base/PosixFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace orvane {

namespace {

// The markers before the picture data are read from this much of the file's head.
constexpr std::size_t kHeadBytes = 256u << 10;
// Types of a large thumbnail in an MP entry's attribute (its low 24 bits).
constexpr std::uint32_t kLargeThumbnailVga = 0x010001;
constexpr std::uint32_t kLargeThumbnailFullHd = 0x010002;
constexpr std::uint16_t kMpEntryTag = 0xB002;
constexpr std::size_t kMpEntrySize = 16;

struct Tiff {
  std::string_view data;
  bool little = true;

  bool has(std::size_t offset, std::size_t size) const { return offset <= data.size() && size <= data.size() - offset; }
  std::uint16_t u16(std::size_t at) const {
    const auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at + i])); };
    return little ? static_cast<std::uint16_t>(b(0) | b(1) << 8) : static_cast<std::uint16_t>(b(0) << 8 | b(1));
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = u16(at), b = u16(at + 2);
    return little ? (a | b << 16) : (a << 16 | b);
  }
};

struct Entry {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint32_t size = 0;
};

// The position of the MP index's TIFF header in the file and the index itself, read from
// the APP2 "MPF" segment among the markers that come before the picture data.
std::optional<Entry> largestPreview(std::string_view head) {
  if (head.size() < 4 || static_cast<unsigned char>(head[0]) != 0xFF || static_cast<unsigned char>(head[1]) != 0xD8) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at + 4 <= head.size()) {
    if (static_cast<unsigned char>(head[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(head[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture data: no index came first
    const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(head[at + 2])) << 8 |
                               static_cast<unsigned char>(head[at + 3]);
    if (length < 2 || at + 2 + length > head.size()) return std::nullopt;
    const std::string_view segment = head.substr(at + 4, length - 2);
    if (marker == 0xE2 && segment.size() >= 12 && segment.substr(0, 4) == std::string_view("MPF\0", 4)) {
      const std::size_t tiffStart = at + 8;
      Tiff tiff{segment.substr(4)};
      if (tiff.data.substr(0, 4) == std::string_view("II*\0", 4)) {
        tiff.little = true;
      } else if (tiff.data.substr(0, 4) == std::string_view("MM\0*", 4)) {
        tiff.little = false;
      } else {
        return std::nullopt;
      }
      const std::size_t ifd = tiff.u32(4);
      if (!tiff.has(ifd, 2)) return std::nullopt;
      const std::size_t count = tiff.u16(ifd);
      if (!tiff.has(ifd + 2, count * 12)) return std::nullopt;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t tag = ifd + 2 + i * 12;
        if (tiff.u16(tag) != kMpEntryTag) continue;
        const std::size_t bytes = tiff.u32(tag + 4);  // UNDEFINED: one byte per count
        const std::size_t entries = tiff.u32(tag + 8);
        if (bytes % kMpEntrySize != 0 || !tiff.has(entries, bytes)) return std::nullopt;
        std::optional<Entry> best;
        for (std::size_t e = entries; e < entries + bytes; e += kMpEntrySize) {
          const std::uint32_t attribute = tiff.u32(e);
          const std::uint32_t type = attribute & 0xFFFFFF;
          const std::uint32_t format = (attribute >> 24) & 0x7;
          const std::uint32_t size = tiff.u32(e + 4);
          const std::uint32_t offset = tiff.u32(e + 8);
          // Offset 0 is the main picture itself; only JPEG (format 0) large thumbnails serve.
          if (offset == 0 || format != 0 || (type != kLargeThumbnailVga && type != kLargeThumbnailFullHd)) continue;
          if (!best || size > best->size) best = Entry{tiffStart + offset, size};
        }
        return best;
      }
      return std::nullopt;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

bool isJpeg(std::string_view bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

}  // namespace

std::optional<std::string> JpegEmbeddedPreview::read(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, fileSize)), '\0');
  if (readFull(fd.get(), head.data(), head.size()) != static_cast<ssize_t>(head.size())) return std::nullopt;
  const auto entry = largestPreview(head);
  if (!entry || entry->size > kMaxBytes || entry->offset >= fileSize || entry->size > fileSize - entry->offset) {
    return std::nullopt;
  }
  std::string preview(entry->size, '\0');
  std::size_t got = 0;
  while (got < preview.size()) {
    const ssize_t n = ::pread(fd.get(), preview.data() + got, preview.size() - got, static_cast<off_t>(entry->offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  if (!isJpeg(preview)) return std::nullopt;
  return preview;
}

}  // namespace orvane
