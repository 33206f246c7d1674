#include "media/CaptureTimes.h"

#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "media/ExivImages.h"
#include "media/MediaProbe.h"
#include "media/ReadOnlyIo.h"
#include "media/XmpSidecar.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>
#include <cstdio>
#include <ctime>
#include <stdexcept>

// exiv2 0.27 still names std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace orvane::CaptureTimes {

namespace {

constexpr const char* kOriginal = "Exif.Photo.DateTimeOriginal";
constexpr std::array<const char*, 9> kTimeTags{
    "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime",
    "Xmp.exif.DateTimeOriginal",   "Xmp.xmp.CreateDate",           "Xmp.photoshop.DateCreated",
    "Xmp.exif.DateTimeDigitized",  "Xmp.xmp.ModifyDate",           nullptr};
// The EXIF times exiftool's AllDates names: set whole in the set mode.
constexpr std::array<const char*, 3> kExifDates{"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
                                                "Exif.Image.DateTime"};

bool isXmpKey(const std::string& key) { return key.rfind("Xmp.", 0) == 0; }

int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// An XMP date moved to a new wall time: its fraction and zone are kept when it has them.
std::string xmpText(const std::string& old, std::int64_t seconds) {
  std::string text = shownText(seconds);
  text[10] = 'T';
  if (old.size() > 19 && wallSeconds(old)) text += old.substr(19);
  return text;
}

std::optional<std::string> tagValue(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const std::string& key) {
  try {
    if (isXmpKey(key)) {
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      if (it == xmp.end()) return std::nullopt;
      return it->toString();
    }
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return std::nullopt;
    return it->toString();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// exiv2 0.27 hands back its own owning pointer type, which is deprecated; it is taken as it comes.
std::unique_ptr<Exiv2::Image> opened(auto image) {
  if (!image.get()) throw std::runtime_error("无法读取这个文件的元数据。");
  return std::unique_ptr<Exiv2::Image>(image.release());
}

// Whether every strip and tile of a TIFF lies inside its bytes. exiv2 reads the tags of one
// that does not, and writing the file again drops the data it could not read: a 1,146-byte
// TIFF whose strip claims 4 GB came out as 268 bytes without its picture.
bool stripsFit(const Exiv2::ExifData& exif, std::size_t fileSize) {
  // Per directory: the offsets and the byte counts of its strips (0x111, 0x117) or tiles (0x144, 0x145).
  std::map<std::string, std::pair<const Exiv2::Exifdatum*, const Exiv2::Exifdatum*>> areas;
  for (const auto& d : exif) {
    const auto tag = d.tag();
    if (tag == 0x0111 || tag == 0x0144) areas[d.groupName() + (tag == 0x0111 ? "/strips" : "/tiles")].first = &d;
    if (tag == 0x0117 || tag == 0x0145) areas[d.groupName() + (tag == 0x0117 ? "/strips" : "/tiles")].second = &d;
  }
  for (const auto& [where, area] : areas) {
    const auto [offsets, counts] = area;
    if (!offsets || !counts || offsets->count() != counts->count()) return false;
    for (long i = 0; i < offsets->count(); ++i) {
      const long offset = offsets->toLong(i), count = counts->toLong(i);
      if (offset < 0 || count < 0 || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count) > fileSize) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> wallSeconds(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if ((text[4] != ':' && text[4] != '-') || text[7] != text[4] || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  const std::int64_t seconds = ::timegm(&tm);
  // 31 February comes back as 3 March: no such day.
  if (tm.tm_mday != day || tm.tm_mon != month - 1) return std::nullopt;
  return seconds;
}

std::string exifText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string shownText(std::int64_t seconds) {
  std::string text = exifText(seconds);
  text[4] = text[7] = '-';
  return text;
}

bool inRange(std::int64_t seconds) { return seconds >= kEarliest && seconds <= kLatest; }

std::int64_t wallOfEpoch(std::int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return epochSeconds + tm.tm_gmtoff;
}

std::int64_t epochOfWall(std::int64_t wall, const std::optional<std::string>& offset) {
  // "+02:00" as the camera wrote it, else this machine's zone at that time.
  if (offset && offset->size() == 6 && ((*offset)[0] == '+' || (*offset)[0] == '-') && (*offset)[3] == ':') {
    const int h = digits(*offset, 1, 2), m = digits(*offset, 4, 2);
    if (h >= 0 && m >= 0) return wall - ((*offset)[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  }
  const std::time_t t = static_cast<std::time_t>(wall);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  tm.tm_isdst = -1;
  return ::mktime(&tm);
}

WriteMode writeModeOf(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" || ext == "png" || ext == "dng") {
    return WriteMode::Embedded;
  }
  const MediaKind kind = MediaProbe::kindOf(lastPathComponent(path));
  if (kind == MediaKind::Raw || kind == MediaKind::Video || ext == "heic" || ext == "heif" || ext == "hif" ||
      ext == "avif") {
    return WriteMode::Sidecar;
  }
  return WriteMode::Unsupported;
}

const char* const* timeTagKeys() { return kTimeTags.data(); }

TagValues readTags(const std::string& path) {
  MediaProbe::initializeLibraries();
  TagValues tags;
  try {
    auto image = opened(ExivImages::open(Exiv2::BasicIo::AutoPtr(new ReadOnlyIo(path))));
    image->readMetadata();
    for (const char* const* key = timeTagKeys(); *key; ++key) {
      tags[*key] = tagValue(image->exifData(), image->xmpData(), *key);
    }
    tags["Exif.Photo.OffsetTimeOriginal"] = tagValue(image->exifData(), image->xmpData(), "Exif.Photo.OffsetTimeOriginal");
  } catch (const std::runtime_error&) {
    throw;
  } catch (const std::exception&) {
    throw std::runtime_error("文件已损坏或格式无法识别，未改动。");
  }
  return tags;
}

std::optional<std::int64_t> captureTime(const std::string& path, const TagValues& tags) {
  const auto original = tags.find(kOriginal);
  if (original != tags.end() && original->second) {
    if (auto seconds = wallSeconds(*original->second)) return seconds;
  }
  const auto info = MediaProbe::probe(path, MediaProbe::kindOf(lastPathComponent(path)));
  if (info && info->captureTime) return wallSeconds(*info->captureTime);
  return std::nullopt;
}

TagValues shiftedTags(const TagValues& tags, std::optional<std::int64_t> shift, std::optional<std::int64_t> target,
                      std::int64_t after) {
  TagValues changes;
  for (const char* const* key = timeTagKeys(); *key; ++key) {
    const auto it = tags.find(*key);
    const std::optional<std::string> old = it == tags.end() ? std::nullopt : it->second;
    const auto oldSeconds = old ? wallSeconds(*old) : std::nullopt;
    std::optional<std::int64_t> next;
    if (target) {
      const bool exifDate = std::find(kExifDates.begin(), kExifDates.end(), std::string(*key)) != kExifDates.end();
      if (exifDate || old) next = *target;
    } else if (oldSeconds) {
      next = *oldSeconds + *shift;
    }
    if (std::string(*key) == kOriginal && (!oldSeconds || !next)) next = after;
    if (!next) continue;
    const std::string value = isXmpKey(*key) ? xmpText(old.value_or(""), *next) : exifText(*next);
    if (value != old) changes[*key] = value;
  }
  return changes;
}

namespace {

// Where a JPEG's image data begins: just past its first start-of-scan marker, every segment
// before it whole; npos when the bytes do not read plainly as such segments. exiv2 reads and
// rewrites only the segments before that marker and copies the rest as it stands.
std::size_t jpegScanStart(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::string_view::npos;
  std::size_t i = 2;
  while (i + 1 < bytes.size()) {
    if (at(i) != 0xFF) return std::string_view::npos;
    while (i < bytes.size() && at(i) == 0xFF) ++i;  // fill bytes
    if (i >= bytes.size()) break;
    const unsigned marker = at(i++);
    if (marker == 0xDA) return i;
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a length
    if (i + 2 > bytes.size()) break;
    const std::size_t length = (at(i) << 8) | at(i + 1);
    if (length < 2) break;
    i += length;
  }
  return std::string_view::npos;
}

// `bytes` with the values written by exiv2, whole.
std::string exivRewritten(std::string_view bytes, const TagValues& values) {
  auto image = opened(ExivImages::open(Exiv2::BasicIo::AutoPtr(
      new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size())))));
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  Exiv2::XmpData& xmp = image->xmpData();
  if (image->imageType() == Exiv2::ImageType::tiff && !stripsFit(exif, bytes.size())) {
    throw std::runtime_error("文件的图像数据超出文件末尾，exiv2 无法完整读取，未改动。");
  }
  for (const auto& [key, value] : values) {
    if (isXmpKey(key)) {
      auto it = xmp.findKey(Exiv2::XmpKey(key));
      if (value) {
        xmp[key] = *value;
      } else if (it != xmp.end()) {
        xmp.erase(it);
      }
    } else {
      auto it = exif.findKey(Exiv2::ExifKey(key));
      if (value) {
        exif[key] = *value;
      } else if (it != exif.end()) {
        exif.erase(it);
      }
    }
  }
  image->writeMetadata();
  // The written bytes where exiv2 holds them, copied once.
  Exiv2::BasicIo& io = image->io();
  const long size = io.size();
  if (size <= 0) throw std::runtime_error("写入后的文件为空，未改动。");
  const Exiv2::byte* data = io.mmap(false);
  std::string out(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  io.munmap();
  return out;
}

}  // namespace

Rewritten rewrittenParts(std::string_view bytes, const TagValues& values) {
  MediaProbe::initializeLibraries();
  try {
    // A JPEG's image data is most of it and is never read: exiv2 is given what comes before.
    if (const std::size_t scan = jpegScanStart(bytes); scan != std::string_view::npos) {
      try {
        return {exivRewritten(bytes.substr(0, scan), values), bytes.substr(scan)};
      } catch (const std::exception&) {
        // Read whole below, as exiv2 reads any file.
      }
    }
    return {exivRewritten(bytes, values), {}};
  } catch (const std::runtime_error&) {
    throw;
  } catch (const std::exception&) {
    throw std::runtime_error("文件已损坏，exiv2 无法写入元数据，未改动。");
  }
}

std::string rewritten(std::string_view bytes, const TagValues& values) {
  Rewritten parts = rewrittenParts(bytes, values);
  parts.head.append(parts.tail);
  return std::move(parts.head);
}

std::string sidecarOf(const std::string& path) {
  const std::string stem = withoutExtension(path);
  const bool raw = MediaProbe::kindOf(lastPathComponent(path)) == MediaKind::Raw;
  std::vector<std::string> candidates{path + ".xmp", path + ".XMP"};
  if (raw) candidates = {stem + ".xmp", stem + ".XMP", path + ".xmp"};
  for (const auto& c : candidates) {
    struct stat st {};
    if (::lstat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
  }
  return raw ? stem + ".xmp" : path + ".xmp";
}

std::string ownSidecarOf(const std::string& path) {
  for (const std::string& c : {path + ".xmp", path + ".XMP"}) {
    struct stat st {};
    if (::lstat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
  }
  return path + ".xmp";
}

std::optional<std::int64_t> sidecarTime(const std::string& path) {
  std::string packet;
  std::string error;
  if (!readWholeFile(sidecarOf(path), packet, error, kMaxSidecarBytes)) return std::nullopt;
  MediaProbe::initializeLibraries();
  try {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return std::nullopt;
    Exiv2::ExifData none;
    if (auto text = tagValue(none, xmp, "Xmp.exif.DateTimeOriginal")) return wallSeconds(*text);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string sidecarPacket(const std::string& packet, std::int64_t after, const std::optional<std::string>& offset) {
  std::string text = shownText(after);
  text[10] = 'T';
  if (offset && offset->size() == 6) text += *offset;
  TagValues values{{"Xmp.exif.DateTimeOriginal", text}, {"Xmp.xmp.CreateDate", text}};
  if (!packet.empty()) {
    // A DateCreated the sidecar already has moves along; a new one is not added.
    MediaProbe::initializeLibraries();
    try {
      Exiv2::XmpData xmp;
      if (Exiv2::XmpParser::decode(xmp, packet) == 0 &&
          xmp.findKey(Exiv2::XmpKey("Xmp.photoshop.DateCreated")) != xmp.end()) {
        values["Xmp.photoshop.DateCreated"] = text;
      }
    } catch (const std::exception&) {
    }
  }
  return mergedSidecarPacket(packet, values);
}

}  // namespace orvane::CaptureTimes
