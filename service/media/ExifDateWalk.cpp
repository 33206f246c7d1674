#include "media/ExifDateWalk.h"

#include "media/BoundedFile.h"
#include "media/MediaProbe.h"
#include "media/OldCameraTimes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

constexpr std::size_t kMaxDirectories = 16;
constexpr std::uint32_t kMaxEntries = 1000;
constexpr std::size_t kMaxJpegSegments = 64;
// Where a TIFF header is looked for when the file's own structure leads nowhere.
constexpr std::size_t kSearchWindow = 1 << 20;
constexpr std::size_t kMaxHeaders = 4;

constexpr std::uint16_t kDateTime = 0x0132;
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kDateTimeDigitized = 0x9004;
constexpr std::uint16_t kMakerNote = 0x927c;
constexpr std::size_t kMaxAppSegment = 64 << 10;

using File = BoundedFile;

// One TIFF structure: its header at `base`, the byte order it names, and the other places its
// offsets may have been counted from by a camera that got them wrong.
class TiffWalk {
 public:
  TiffWalk(const File& file, std::uint64_t base, bool little, std::vector<std::uint64_t> otherBases)
      : file_(file), base_(base), little_(little) {
    bases_.push_back(base);
    for (std::uint64_t b : otherBases) {
      if (std::find(bases_.begin(), bases_.end(), b) == bases_.end()) bases_.push_back(b);
    }
  }

  void run(ExifDates& dates) {
    const auto first = u32(base_ + 4);
    if (!first) return;
    std::vector<std::pair<std::uint64_t, bool>> pending;  // an offset, and whether it is IFD0
    if (auto at = directoryAt(*first)) pending.emplace_back(*at, true);
    while (!pending.empty() && visited_.size() < kMaxDirectories) {
      const auto [at, isFirst] = pending.back();
      pending.pop_back();
      if (!visited_.insert(at).second) continue;  // a loop
      walkDirectory(at, isFirst, dates, pending);
    }
  }

 private:
  std::optional<std::uint16_t> u16(std::uint64_t at) const { return file_.u16(at, little_); }
  std::optional<std::uint32_t> u32(std::uint64_t at) const { return file_.u32(at, little_); }

  // A directory plausibly there: a sane entry count and at least one whole entry in the file.
  bool plausibleDirectory(std::uint64_t at) const {
    const auto count = u16(at);
    unsigned char entry[12];
    return count && *count >= 1 && *count <= kMaxEntries && file_.read(at + 2, entry, sizeof entry);
  }

  // The directory an offset names, from the header's place or, failing that, another.
  std::optional<std::uint64_t> directoryAt(std::uint32_t offset) const {
    for (std::uint64_t b : bases_) {
      if (b == base_ && offset < 8) continue;  // inside the header
      if (plausibleDirectory(b + offset)) return b + offset;
    }
    return std::nullopt;
  }

  // A date string an entry points to, from whichever base gives a real date.
  std::optional<std::string> dateAt(std::uint32_t offset, std::uint32_t count) const {
    if (count < 19 || count > 64) return std::nullopt;
    for (std::uint64_t b : bases_) {
      char text[19];
      if (!file_.read(b + offset, text, sizeof text)) continue;
      if (auto time = MediaProbe::normalizeExifTime(std::string_view(text, sizeof text))) return time;
    }
    return std::nullopt;
  }

  // The time a maker note holds, from whichever base puts the whole note inside the file.
  std::optional<std::string> makerNoteTime(std::uint32_t offset, std::uint32_t size) const {
    for (std::uint64_t b : bases_) {
      if (b + offset + size > file_.size()) continue;
      if (auto time = OldCameraTimes::makerNote(file_, b + offset, size, b, little_)) return time;
    }
    return std::nullopt;
  }

  void walkDirectory(std::uint64_t at, bool isFirst, ExifDates& dates,
                     std::vector<std::pair<std::uint64_t, bool>>& pending) {
    const std::uint16_t count = *u16(at);
    std::uint16_t read = 0;
    for (; read < count; ++read) {
      const std::uint64_t entry = at + 2 + 12ull * read;
      const auto tag = u16(entry), type = u16(entry + 2);
      const auto items = u32(entry + 4), value = u32(entry + 8);
      if (!tag || !type || !items || !value) return;  // truncated: keep what was read
      const bool text = *type == 2 || *type == 7;
      switch (*tag) {
        case kDateTime:
          if (isFirst && text && !dates.modified) dates.modified = dateAt(*value, *items);
          break;
        case kDateTimeOriginal:
          if (text && !dates.original) dates.original = dateAt(*value, *items);
          break;
        case kDateTimeDigitized:
          if (text && !dates.digitized) dates.digitized = dateAt(*value, *items);
          break;
        case kExifPointer:
          if (auto sub = directoryAt(*value)) pending.emplace_back(*sub, false);
          break;
        case kMakerNote:
          if (!isFirst && !dates.maker) dates.maker = makerNoteTime(*value, *items);
          break;
        default:
          break;
      }
    }
    // IFD1 (the thumbnail's) follows IFD0; nothing else is chained for dates.
    if (isFirst) {
      if (const auto next = u32(at + 2 + 12ull * count); next && *next != 0) {
        if (auto sub = directoryAt(*next)) pending.emplace_back(*sub, false);
      }
    }
  }

  const File& file_;
  std::uint64_t base_;
  bool little_;
  std::vector<std::uint64_t> bases_;
  std::set<std::uint64_t> visited_;
};

// The byte order of a TIFF header at `at`, if one is there (TIFF and the RAW formats built on
// it: ORF's "RO"/"RS" and RW2's 0x55 in place of 42).
std::optional<bool> tiffHeader(const File& file, std::uint64_t at) {
  unsigned char h[4];
  if (!file.read(at, h, 4)) return std::nullopt;
  if (h[0] == 'I' && h[1] == 'I') {
    const unsigned magic = h[2] | h[3] << 8;
    if (magic == 42 || magic == 0x4f52 || magic == 0x5352 || magic == 0x55) return true;
  } else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42) {
    return false;
  }
  return std::nullopt;
}

bool complete(const ExifDates& d) { return d.original && d.digitized && d.modified; }

void merge(ExifDates& into, const ExifDates& from) {
  if (!into.original) into.original = from.original;
  if (!into.digitized) into.digitized = from.digitized;
  if (!into.modified) into.modified = from.modified;
  if (!into.maker) into.maker = from.maker;
}

void walkAt(const File& file, std::uint64_t base, std::vector<std::uint64_t> otherBases, ExifDates& dates) {
  const auto little = tiffHeader(file, base);
  if (!little) return;
  ExifDates found;
  TiffWalk(file, base, *little, std::move(otherBases)).run(found);
  merge(dates, found);
}

// The EXIF segments of a JPEG, by its markers up to the picture data.
bool walkJpeg(const File& file, ExifDates& dates) {
  bool any = false;
  std::uint64_t at = 2;
  for (std::size_t segments = 0; segments < kMaxJpegSegments && !complete(dates); ++segments) {
    unsigned char m[2];
    if (!file.read(at, m, 2) || m[0] != 0xff) break;
    if (m[1] == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (m[1] == 0xd9 || m[1] == 0xda) break;
    if (m[1] == 0x01 || (m[1] >= 0xd0 && m[1] <= 0xd8)) {
      at += 2;
      continue;
    }
    unsigned char l[2];
    if (!file.read(at + 2, l, 2)) break;
    const unsigned length = l[0] << 8 | l[1];
    if (length < 2) break;
    if (!dates.maker && (m[1] == 0xe0 || m[1] == 0xec) && length > 2) {
      // An early PowerShot's CIFF heap in APP0; the picture-info text of APP12.
      if (m[1] == 0xe0) {
        dates.maker = OldCameraTimes::ciffHeap(file, at + 4, length - 2);
      } else {
        std::string text(std::min<std::size_t>(length - 2, kMaxAppSegment), '\0');
        if (file.read(at + 4, text.data(), text.size())) dates.maker = OldCameraTimes::pictureInfo(text);
      }
    }
    char name[6];
    if (m[1] == 0xe1 && file.read(at + 4, name, sizeof name) && std::memcmp(name, "Exif\0", 5) == 0) {
      any = true;
      // Offsets are counted from the TIFF header; some cameras counted them from the segment
      // or from the start of the file.
      walkAt(file, at + 10, {at + 4, at, 0}, dates);
    }
    at += 2 + length;
  }
  return any;
}

// A TIFF header after "Exif\0\0", or one that starts its directory right after itself, in the
// first part of a file whose structure led nowhere.
void searchHeaders(const File& file, ExifDates& dates) {
  std::vector<char> window(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kSearchWindow)));
  if (window.size() < 8 || !file.read(0, window.data(), window.size())) return;
  const std::string_view bytes(window.data(), window.size());
  std::size_t tried = 0;
  for (const std::string_view mark :
       {std::string_view("Exif\0\0", 6), std::string_view("II*\0\x08\0\0\0", 8), std::string_view("MM\0*\0\0\0\x08", 8)}) {
    const std::size_t skip = mark.size() == 6 ? 6 : 0;
    for (std::size_t at = bytes.find(mark); at != std::string_view::npos && tried < kMaxHeaders && !complete(dates);
         at = bytes.find(mark, at + 1)) {
      if (!tiffHeader(file, at + skip)) continue;
      ++tried;
      walkAt(file, at + skip, {at, 0}, dates);
    }
  }
}

}  // namespace

ExifDates ExifDateWalk::read(const std::string& path) {
  ExifDates dates;
  const File file(path);
  unsigned char start[2];
  if (file.size() < 8 || !file.read(0, start, 2)) return dates;
  if (tiffHeader(file, 0)) {
    walkAt(file, 0, {}, dates);
  } else if (start[0] == 0xff && start[1] == 0xd8) {
    if (!walkJpeg(file, dates)) searchHeaders(file, dates);
  } else {
    searchHeaders(file, dates);
  }
  return dates;
}

}  // namespace orvane
