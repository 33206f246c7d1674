#include "media/MediaProbe.h"

#include "media/ExifDateWalk.h"
#include "media/ExivImages.h"
#include "media/ReadOnlyIo.h"
#include "base/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

// exiv2 0.27 still names std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <expat.h>
#include <libheif/heif.h>
#include <libraw/libraw.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace orvane {

namespace {

struct Format {
  std::string_view ext;
  MediaKind kind;
};

constexpr std::array kFormats{
    Format{"jpg", MediaKind::Photo},  Format{"jpeg", MediaKind::Photo}, Format{"heic", MediaKind::Photo},
    Format{"heif", MediaKind::Photo}, Format{"hif", MediaKind::Photo},  Format{"avif", MediaKind::Photo},
    Format{"png", MediaKind::Photo},  Format{"tif", MediaKind::Photo},  Format{"tiff", MediaKind::Photo},
    Format{"webp", MediaKind::Photo}, Format{"gif", MediaKind::Photo},  Format{"cr2", MediaKind::Raw},
    Format{"cr3", MediaKind::Raw},    Format{"nef", MediaKind::Raw},    Format{"arw", MediaKind::Raw},
    Format{"raf", MediaKind::Raw},    Format{"orf", MediaKind::Raw},    Format{"rw2", MediaKind::Raw},
    Format{"dng", MediaKind::Raw},    Format{"pef", MediaKind::Raw},    Format{"srw", MediaKind::Raw},
    Format{"crw", MediaKind::Raw},
    Format{"mov", MediaKind::Video},  Format{"mp4", MediaKind::Video},  Format{"m4v", MediaKind::Video},
};

// A long side of at least this many times the short side reads as a panorama.
constexpr double kPanoramaRatio = 2.2;
// libavformat gives up on a file after this long (a hostile container must not hang a scan).
constexpr auto kVideoDeadline = std::chrono::seconds(5);

std::mutex xmpMutex;

void lockXmp(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  lock ? mutex->lock() : mutex->unlock();
}

std::string trimmed(std::string text) {
  const auto notSpace = [](unsigned char c) { return c != 0 && !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

std::optional<std::string> nonEmpty(std::string text) {
  text = trimmed(std::move(text));
  if (text.empty()) return std::nullopt;
  return text;
}

// An EXIF datum found by its tag and directory. ExifData::findKey parses the key and copies
// the key text of every datum it passes: for the twenty-odd fields of a photo that was a fair
// part of reading one. Throws like ExifKey for a key exiv2 does not know.
Exiv2::ExifData::const_iterator findExif(const Exiv2::ExifData& exif, std::string_view key) {
  struct Place {
    std::uint16_t tag;
    int ifd;
  };
  thread_local std::map<std::string, Place, std::less<>> places;
  auto place = places.find(key);
  if (place == places.end()) {
    const Exiv2::ExifKey parsed{std::string(key)};
    place = places.emplace(std::string(key), Place{parsed.tag(), parsed.ifdId()}).first;
  }
  const Place wanted = place->second;
  return std::find_if(exif.begin(), exif.end(),
                      [&](const Exiv2::Exifdatum& d) { return d.tag() == wanted.tag && d.ifdId() == wanted.ifd; });
}

std::optional<std::string> textOf(const Exiv2::ExifData& exif, const char* key) {
  try {
    const auto it = findExif(exif, key);
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    return nonEmpty(it->toString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> textOf(const Exiv2::XmpData& xmp, const char* key) {
  // Most photos carry no XMP: no key to parse.
  if (xmp.empty()) return std::nullopt;
  try {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end() || it->count() == 0) return std::nullopt;
    return nonEmpty(it->toString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "2", "20" and "200" are all a fifth of a second: the digits are a decimal fraction.
std::optional<int> subSecondMs(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int ms = 0;
  int scale = 100;
  for (const char c : *text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    ms += (c - '0') * scale;
    scale /= 10;
  }
  return ms;
}

std::optional<std::int64_t> positiveInt(const Exiv2::ExifData& exif, const char* key) {
  const auto it = findExif(exif, key);
  if (it == exif.end() || it->count() == 0) return std::nullopt;
  const long value = it->toLong(0);
  if (value <= 0 || value > 1'000'000) return std::nullopt;
  return value;
}

// A rational tag's value when it is a finite number in (0, limit].
std::optional<double> positiveRational(const Exiv2::ExifData& exif, const char* key, double limit) {
  const auto it = findExif(exif, key);
  if (it == exif.end() || it->count() == 0) return std::nullopt;
  const auto [num, den] = it->toRational(0);
  if (den == 0) return std::nullopt;
  const double value = static_cast<double>(num) / den;
  if (!std::isfinite(value) || value <= 0 || value > limit) return std::nullopt;
  return value;
}

// An XMP rational ("56/10") or decimal, within (0, limit].
std::optional<double> xmpNumber(const Exiv2::XmpData& xmp, const char* key, double limit) {
  const auto text = textOf(xmp, key);
  if (!text) return std::nullopt;
  double value = 0;
  const auto slash = text->find('/');
  try {
    value = slash == std::string::npos ? std::stod(*text)
                                       : std::stod(text->substr(0, slash)) / std::stod(text->substr(slash + 1));
  } catch (...) {
    return std::nullopt;
  }
  if (!std::isfinite(value) || value <= 0 || value > limit) return std::nullopt;
  return value;
}

// Degrees from the three rationals of a GPS coordinate and its N/S/E/W reference.
std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey,
                                    char negativeRef, double limit) {
  const auto it = findExif(exif, key);
  if (it == exif.end() || it->count() != 3) return std::nullopt;
  double degrees = 0;
  double scale = 1;
  for (long i = 0; i < 3; ++i) {
    const auto [num, den] = it->toRational(i);
    if (den == 0) return std::nullopt;
    degrees += static_cast<double>(num) / den / scale;
    scale *= 60;
  }
  if (!std::isfinite(degrees) || degrees < 0 || degrees > limit) return std::nullopt;
  const auto ref = textOf(exif, refKey);
  if (ref && !ref->empty() && std::toupper(static_cast<unsigned char>((*ref)[0])) == negativeRef) degrees = -degrees;
  return degrees;
}

std::string formatLocal(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
  return buf;
}

std::optional<std::string> avTag(AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  if (!entry || !entry->value) return std::nullopt;
  return nonEmpty(entry->value);
}

// "2024-06-01T10:00:00+0800" keeps its own wall time; "2024-06-01T02:00:00.000000Z" is UTC and
// turns into local time.
std::optional<std::string> videoCaptureTime(AVDictionary* metadata) {
  if (const auto local = avTag(metadata, "com.apple.quicktime.creationdate")) {
    if (auto time = MediaProbe::normalizeExifTime(*local)) return time;
  }
  const auto utc = avTag(metadata, "creation_time");
  if (!utc) return std::nullopt;
  const auto normalized = MediaProbe::normalizeExifTime(*utc);
  if (!normalized) return std::nullopt;
  std::tm tm{};
  if (!strptime(normalized->c_str(), "%Y:%m:%d %H:%M:%S", &tm)) return std::nullopt;
  const std::time_t seconds = timegm(&tm);
  // Muxers write an all-zero time when they know none.
  if (seconds <= 0) return std::nullopt;
  return formatLocal(seconds);
}

int interruptAfterDeadline(void* opaque) {
  const auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(opaque);
  return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

// No fix: cameras write zeros when they have no position.
bool isNullIsland(double latitude, double longitude) {
  return std::fabs(latitude) < 1e-6 && std::fabs(longitude) < 1e-6;
}

std::optional<MediaPosition> xmpPosition(const Exiv2::XmpData& xmp) {
  const auto lat = textOf(xmp, "Xmp.exif.GPSLatitude");
  const auto lon = textOf(xmp, "Xmp.exif.GPSLongitude");
  if (!lat || !lon) return std::nullopt;
  const auto latitude = MediaProbe::parseXmpCoordinate(*lat, true);
  const auto longitude = MediaProbe::parseXmpCoordinate(*lon, false);
  if (!latitude || !longitude || isNullIsland(*latitude, *longitude)) return std::nullopt;
  return MediaPosition{*latitude, *longitude, "xmp"};
}

// The position in an XMP sidecar, read with expat: the XMP toolkit behind exiv2 parses under
// one lock for the whole process, which would make a reading of thousands of sidecars serial.
// Both RDF forms count: exif:GPSLatitude="…" and <exif:GPSLatitude>…</exif:GPSLatitude>.
class SidecarReader {
 public:
  std::optional<MediaPosition> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > kMaxSidecar) return std::nullopt;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    if (!parser) return std::nullopt;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &SidecarReader::start, &SidecarReader::end);
    XML_SetCharacterDataHandler(parser, &SidecarReader::characters);
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!parsed || !latitude_ || !longitude_) return std::nullopt;
    const auto lat = MediaProbe::parseXmpCoordinate(*latitude_, true);
    const auto lon = MediaProbe::parseXmpCoordinate(*longitude_, false);
    if (!lat || !lon || isNullIsland(*lat, *lon)) return std::nullopt;
    return MediaPosition{*lat, *lon, path};
  }

 private:
  static constexpr size_t kMaxSidecar = 4 << 20;
  static constexpr std::string_view kLatitude = "http://ns.adobe.com/exif/1.0/ GPSLatitude";
  static constexpr std::string_view kLongitude = "http://ns.adobe.com/exif/1.0/ GPSLongitude";

  std::optional<std::string>* slotFor(std::string_view name) {
    if (name == kLatitude) return &latitude_;
    if (name == kLongitude) return &longitude_;
    return nullptr;
  }
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<SidecarReader*>(data);
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
      if (auto* slot = self->slotFor(a[0]); slot && !*slot) *slot = a[1];
    }
    if (auto* slot = self->slotFor(name); slot && !*slot) {
      self->capturing_ = slot;
      *slot = std::string();
    }
  }
  static void end(void* data, const XML_Char*) { static_cast<SidecarReader*>(data)->capturing_ = nullptr; }
  static void characters(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<SidecarReader*>(data);
    if (self->capturing_) (*self->capturing_)->append(text, static_cast<size_t>(length));
  }

  std::optional<std::string> latitude_;
  std::optional<std::string> longitude_;
  std::optional<std::string>* capturing_ = nullptr;
};

// A regular file we may open, not through a link: a pipe named like a photo would hold its
// reader for ever.
bool openableFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}


struct CaptureTime {
  std::string time;
  std::optional<int> subSecMs;
};

// An EXIF time with the fraction of a second from its companion tag.
std::optional<CaptureTime> exifTime(const Exiv2::ExifData& exif, const char* key, const char* subSecKey) {
  const auto text = textOf(exif, key);
  if (!text) return std::nullopt;
  auto time = MediaProbe::normalizeExifTime(*text);
  if (!time) return std::nullopt;
  return CaptureTime{std::move(*time), subSecondMs(textOf(exif, subSecKey))};
}

std::optional<CaptureTime> xmpTime(const Exiv2::XmpData& xmp, const char* key) {
  const auto text = textOf(xmp, key);
  if (!text) return std::nullopt;
  auto time = MediaProbe::normalizeXmpTime(*text);
  if (!time) return std::nullopt;
  // "2024-06-01T08:30:15.25+02:00": the digits after the point.
  std::optional<int> subSec;
  if (text->size() > 20 && (*text)[19] == '.') {
    const size_t end = text->find_first_not_of("0123456789", 20);
    subSec = subSecondMs(text->substr(20, end == std::string::npos ? std::string::npos : end - 20));
  }
  return CaptureTime{std::move(*time), subSec};
}

// IPTC keeps the date ("2024-06-01") and the time ("08:30:15+02:00") apart.
std::optional<CaptureTime> iptcTime(const Exiv2::IptcData& iptc) {
  try {
    const auto date = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.DateCreated"));
    if (date == iptc.end()) return std::nullopt;
    const auto time = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.TimeCreated"));
    std::string text = date->toString();
    text += time == iptc.end() ? std::string("T00:00:00") : "T" + time->toString();
    auto normalized = MediaProbe::normalizeXmpTime(text);
    if (!normalized) return std::nullopt;
    return CaptureTime{std::move(*normalized), std::nullopt};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<long> component(const Exiv2::ExifData& exif, const char* key, long index, long count) {
  try {
    const auto it = findExif(exif, key);
    if (it == exif.end() || it->count() < count) return std::nullopt;
    return it->toLong(index);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<CaptureTime> fromParts(long year, long month, long day, long hour, long minute, long second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04ld:%02ld:%02ld %02ld:%02ld:%02ld", year, month, day, hour, minute, second);
  auto time = MediaProbe::normalizeExifTime(text);
  if (!time) return std::nullopt;
  return CaptureTime{std::move(*time), std::nullopt};
}

// Original times that only a maker note holds: Pentax keeps bytes (year high, year low,
// month, day; hour, minute, second), Minolta and older Sony pack them into one number each.
std::optional<CaptureTime> makerTime(const Exiv2::ExifData& exif) {
  for (const char* group : {"Pentax", "PentaxDng"}) {
    const std::string date = std::string("Exif.") + group + ".Date";
    const std::string time = std::string("Exif.") + group + ".Time";
    const auto yHigh = component(exif, date.c_str(), 0, 4);
    const auto hour = component(exif, time.c_str(), 0, 3);
    if (!yHigh || !hour) continue;
    if (auto t = fromParts(*yHigh * 256 + *component(exif, date.c_str(), 1, 4), *component(exif, date.c_str(), 2, 4),
                           *component(exif, date.c_str(), 3, 4), *hour, *component(exif, time.c_str(), 1, 3),
                           *component(exif, time.c_str(), 2, 3))) {
      return t;
    }
  }
  for (const char* group : {"MinoltaCsNew", "MinoltaCsOld", "Sony1MltCsNew", "Sony1MltCsOld"}) {
    const auto date = component(exif, (std::string("Exif.") + group + ".MinoltaDate").c_str(), 0, 1);
    const auto time = component(exif, (std::string("Exif.") + group + ".MinoltaTime").c_str(), 0, 1);
    if (!date || !time) continue;
    if (auto t = fromParts(*date >> 16, (*date >> 8) & 0xff, *date & 0xff, *time >> 16, (*time >> 8) & 0xff,
                           *time & 0xff)) {
      return t;
    }
  }
  return std::nullopt;
}

std::optional<CaptureTime> timeOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return CaptureTime{*text, std::nullopt};
}

// The first original time anywhere wins; digitized times come next, and the file's modify
// time (IFD0 DateTime) only when the file holds nothing better. Exiv2 reads Canon CIFF's
// capture time into DateTimeOriginal. When exiv2 found no better time than the modify time,
// the EXIF directory may be one it could not reach: a tolerant walk of it has the last word.
// The walk also reads the maker notes exiv2 does not know and the CIFF and APP12 times of old
// compacts; it is made once, and only for a file that needs it.
std::optional<CaptureTime> captureTimeOf(const std::string& path, const Exiv2::ExifData& exif,
                                         const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc) {
  std::optional<ExifDates> walk;
  const auto walked = [&]() -> const ExifDates& {
    if (!walk) walk = ExifDateWalk::read(path);
    return *walk;
  };
  const std::function<std::optional<CaptureTime>()> readers[] = {
      [&] { return exifTime(exif, "Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal"); },
      [&] { return exifTime(exif, "Exif.Image.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal"); },
      [&] { return xmpTime(xmp, "Xmp.exif.DateTimeOriginal"); },
      [&] { return exifTime(exif, "Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized"); },
      [&] { return xmpTime(xmp, "Xmp.xmp.CreateDate"); },
      [&] { return xmpTime(xmp, "Xmp.photoshop.DateCreated"); },
      [&] { return xmpTime(xmp, "Xmp.exif.DateTimeDigitized"); },
      [&] { return iptcTime(iptc); },
      [&] { return makerTime(exif); },
      [&] { return timeOf(walked().original); },
      [&] { return timeOf(walked().digitized); },
      [&] { return timeOf(walked().maker); },
      [&] { return exifTime(exif, "Exif.Image.DateTime", "Exif.Photo.SubSecTime"); },
      [&] { return timeOf(walked().modified); },
  };
  for (const auto& read : readers) {
    if (auto time = read()) return time;
  }
  return std::nullopt;
}

// Test seams: how many of the next reads fail, and how many lose their decoded XMP.
std::atomic<int> failingReads{0};
std::atomic<int> lostXmpDecodes{0};
// Reads made slow on purpose: looked at only once one is set.
std::atomic<bool> anySlowReads{false};
std::mutex slowReadsMutex;
std::string slowReadSuffix;
std::chrono::milliseconds slowReadDelay{0};

void slowDownForTest(const std::string& path) {
  if (!anySlowReads.load(std::memory_order_relaxed)) return;
  std::chrono::milliseconds delay{0};
  {
    const std::lock_guard lock(slowReadsMutex);
    if (!slowReadSuffix.empty() && path.ends_with(slowReadSuffix)) delay = slowReadDelay;
  }
  std::this_thread::sleep_for(delay);
}

bool takeFault(std::atomic<int>& left) {
  int n = left.load();
  while (n > 0 && !left.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0;
}

// A packet decoded by exiv2's own parser; empty when it does not parse.
Exiv2::XmpData decodedPacket(const std::string& packet) {
  Exiv2::XmpData xmp;
  if (packet.empty() || Exiv2::XmpParser::decode(xmp, packet) != 0) xmp.clear();
  return xmp;
}

// The XMP packet among a file's first bytes, for a file exiv2 failed on: bounded, so a huge
// or hostile file costs at most a few megabytes of reading.
std::string packetInFile(const std::string& path) {
  constexpr std::streamsize kLooked = 8 << 20;
  constexpr size_t kMaxPacket = 1 << 20;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // No more room than the file has: a small file is not read into 8 MB cleared first.
  const std::streamsize size = std::min<std::streamsize>(std::max<std::streamsize>(in.tellg(), 0), kLooked);
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  const size_t start = bytes.find("<x:xmpmeta");
  if (start == std::string::npos) return {};
  static constexpr std::string_view kEnd = "</x:xmpmeta>";
  const size_t end = bytes.find(kEnd, start);
  if (end == std::string::npos || end - start > kMaxPacket) return {};
  return bytes.substr(start, end + kEnd.size() - start);
}

// A still's capture time when exiv2 failed on it twice: the dates of a tolerant TIFF walk and
// of the XMP packet, in the order captureTimeOf takes them, the modify time last.
std::optional<std::string> fallbackTime(const std::string& path) {
  const ExifDates dates = ExifDateWalk::read(path);
  if (dates.original) return dates.original;
  const Exiv2::XmpData xmp = decodedPacket(packetInFile(path));
  if (const auto time = xmpTime(xmp, "Xmp.exif.DateTimeOriginal")) return time->time;
  if (dates.digitized) return dates.digitized;
  for (const char* key : {"Xmp.xmp.CreateDate", "Xmp.photoshop.DateCreated", "Xmp.exif.DateTimeDigitized"}) {
    if (const auto time = xmpTime(xmp, key)) return time->time;
  }
  if (dates.maker) return dates.maker;
  return dates.modified;
}

std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> checkedSize(long long width, long long height) {
  if (width <= 0 || height <= 0 || width > 1'000'000 || height > 1'000'000) return {};
  return {width, height};
}

// The primary picture of a HEIF container as shown: its ispe after the rotation and the crop
// the container applies.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> heifSize(const std::string& path) {
  heif_context* context = heif_context_alloc();
  if (!context) return {};
  std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> size;
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    size = checkedSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    heif_image_handle_release(handle);
  }
  heif_context_free(context);
  return size;
}

// A RAW file's picture as the decoder develops it, turned the way the decoder turns it.
// Each thread keeps one decoder (three quarters of a megabyte, cleared on construction): made
// afresh for every RAW file, it cost more than the file's reading.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> rawSize(const std::string& path,
                                                                           Exiv2::BasicIo& io) {
  // A small file is handed over whole from the reading exiv2 made of it (a TIFF-structured
  // one is in memory already): the decoder's own file reading goes through stdio, whose every
  // open takes one lock for the whole process. Closed last, after the decoder lets go.
  struct Close {
    Exiv2::BasicIo& io;
    ~Close() { io.close(); }
  } close{io};
  thread_local const auto raw = std::make_unique<LibRaw>();
  // Lets go of the file and what the decoder read, however the opening ends.
  struct Recycle {
    LibRaw& raw;
    ~Recycle() { raw.recycle(); }
  } recycle{*raw};
  Exiv2::byte* bytes = nullptr;
  if (io.size() > 0 && io.size() <= ReadOnlyIo::kWholeFileMax && io.open() == 0) {
    try {
      bytes = io.mmap();
    } catch (const Exiv2::AnyError&) {
      return {};  // unreadable: the size comes from the EXIF fields
    }
  }
  const int opened = bytes ? raw->open_buffer(bytes, io.size()) : raw->open_file(path.c_str());
  if (opened != LIBRAW_SUCCESS) return {};
  const auto& sizes = raw->imgdata.sizes;
  // libraw's flip 5 and 6 are the quarter turns.
  if (sizes.flip & 4) return checkedSize(sizes.height, sizes.width);
  return checkedSize(sizes.width, sizes.height);
}

bool isHeif(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "heic" || ext == "heif" || ext == "hif" || ext == "avif";
}

// The picture's size as it is shown, upright: a HEIF container and the RAW decoder turn it
// themselves; any other still is turned by its EXIF orientation (5 to 8 are quarter turns).
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> pixelSize(const std::string& path,
                                                                             const Exiv2::Image& image,
                                                                             int orientation) {
  if (isHeif(path)) {
    if (auto size = heifSize(path); size.first) return size;
  } else if (MediaProbe::kindOf(path) == MediaKind::Raw) {
    if (auto size = rawSize(path, image.io()); size.first) return size;
  }
  // JPEG SOF, PNG IHDR, TIFF's first image, WebP and GIF headers.
  if (orientation >= 5) return checkedSize(image.pixelHeight(), image.pixelWidth());
  return checkedSize(image.pixelWidth(), image.pixelHeight());
}
}  // namespace

MediaKind MediaProbe::kindOf(std::string_view fileName) {
  const std::string ext = lowerExtension(fileName);
  for (const auto& format : kFormats) {
    if (format.ext == ext) return format.kind;
  }
  return MediaKind::None;
}

std::optional<std::string> MediaProbe::normalizeExifTime(std::string_view text) {
  // Accepts "yyyy:MM:dd HH:mm:ss" and the ISO spellings "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-ddTHH:mm:ss";
  // a few older cameras write the date with slashes.
  if (text.size() < 19) return std::nullopt;
  std::string out(text.substr(0, 19));
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (i == 4 || i == 7) {
      if (c != ':' && c != '-' && c != '/') return std::nullopt;
      out[i] = ':';
    } else if (i == 10) {
      if (c != ' ' && c != 'T') return std::nullopt;
      out[i] = ' ';
    } else if (i == 13 || i == 16) {
      if (c != ':') return std::nullopt;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  const int year = std::atoi(out.substr(0, 4).c_str());
  const int month = std::atoi(out.substr(5, 2).c_str());
  const int day = std::atoi(out.substr(8, 2).c_str());
  const int hour = std::atoi(out.substr(11, 2).c_str());
  const int minute = std::atoi(out.substr(14, 2).c_str());
  const int second = std::atoi(out.substr(17, 2).c_str());
  if (year < 1800 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> MediaProbe::normalizeXmpTime(std::string_view text) {
  // "yyyy-MM-dd", "yyyy-MM-ddTHH:mm" and "yyyy-MM-ddTHH:mm:ss", each with an optional fraction
  // and zone; the zone is dropped, so the time stays the camera's wall clock like EXIF's.
  const std::string s = trimmed(std::string(text));
  const auto digitsAt = [&](size_t at, size_t count) {
    if (s.size() < at + count) return false;
    return std::all_of(s.begin() + long(at), s.begin() + long(at + count), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digitsAt(0, 4) || s.size() < 10 || s[4] != '-' || s[7] != '-' || !digitsAt(5, 2) || !digitsAt(8, 2)) {
    return std::nullopt;
  }
  std::string full = s.substr(0, 10) + "T00:00:00";
  if (s.size() > 10) {
    if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
    if (!digitsAt(11, 2) || s.size() < 16 || s[13] != ':' || !digitsAt(14, 2)) return std::nullopt;
    const bool seconds = s.size() >= 19 && s[16] == ':';
    full = s.substr(0, 16) + (seconds ? s.substr(16, 3) : std::string(":00"));
  }
  return normalizeExifTime(full);
}

bool MediaProbe::parseIso6709(std::string_view text, double& latitude, double& longitude) {
  // "+37.7858-122.4064+000.000/": signed latitude, signed longitude, optional altitude.
  const std::string s(text);
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  char* end = nullptr;
  const double lat = std::strtod(s.c_str(), &end);
  if (!end || (*end != '+' && *end != '-')) return false;
  const char* lonStart = end;
  const double lon = std::strtod(lonStart, &end);
  if (end == lonStart) return false;
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180) return false;
  latitude = lat;
  longitude = lon;
  return true;
}

std::optional<double> MediaProbe::parseXmpCoordinate(std::string_view text, bool latitude) {
  std::string s = trimmed(std::string(text));
  if (s.empty()) return std::nullopt;
  int sign = 0;
  const char ref = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
  if (std::isalpha(static_cast<unsigned char>(ref))) {
    if (latitude ? (ref != 'N' && ref != 'S') : (ref != 'E' && ref != 'W')) return std::nullopt;
    sign = ref == 'S' || ref == 'W' ? -1 : 1;
    s.pop_back();
  }
  std::vector<double> parts;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t comma = std::min(s.find(',', start), s.size());
    const std::string part = trimmed(s.substr(start, comma - start));
    char* end = nullptr;
    const double value = part.empty() ? 0 : std::strtod(part.c_str(), &end);
    if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(value)) return std::nullopt;
    parts.push_back(value);
    start = comma + 1;
  }
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  // With a reference letter every part is a magnitude; minutes and seconds stay below 60.
  for (size_t i = 0; i < parts.size(); ++i) {
    if ((sign != 0 || i > 0) && parts[i] < 0) return std::nullopt;
    if (i > 0 && parts[i] >= 60) return std::nullopt;
  }
  if (sign == 0 && parts.size() > 1) return std::nullopt;  // D,M needs its letter
  double degrees = parts[0];
  if (parts.size() > 1) degrees += parts[1] / 60;
  if (parts.size() > 2) degrees += parts[2] / 3600;
  if (sign != 0) degrees *= sign;
  if (std::fabs(degrees) > (latitude ? 90 : 180)) return std::nullopt;
  return degrees;
}

std::optional<MediaPosition> MediaProbe::readPosition(const std::string& path, const std::vector<std::string>& sidecars) {
  if (!openableFile(path)) return std::nullopt;
  initializeLibraries();
  try {
    auto image = ExivImages::open(Exiv2::BasicIo::AutoPtr(new ReadOnlyIo(path)));
    if (image.get()) {
      image->readMetadata();
      const auto lat = gpsCoordinate(image->exifData(), "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
      const auto lon =
          gpsCoordinate(image->exifData(), "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
      if (lat && lon && !isNullIsland(*lat, *lon)) return MediaPosition{*lat, *lon, "exif"};
      if (auto position = xmpPosition(image->xmpData())) return position;
    }
  } catch (...) {
    // A damaged file still has its sidecars.
  }
  for (const std::string& sidecar : sidecars) {
    if (!openableFile(sidecar)) continue;
    if (auto position = SidecarReader().read(sidecar)) return position;
  }
  return std::nullopt;
}

void MediaProbe::initializeLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::LogMsg::setHandler(nullptr);
    Exiv2::enableBMFF(true);
    Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
    av_log_set_level(AV_LOG_QUIET);
  });
}

std::optional<MediaInfo> MediaProbe::probe(const std::string& path, MediaKind kind) {
  if (!openableFile(path)) return std::nullopt;
  slowDownForTest(path);
  initializeLibraries();
  // A still gets a second read: a failure that passes must not trade its XMP capture time
  // for the modify time the fallback below may be left with.
  for (int attempt = 0; attempt < (kind == MediaKind::Video ? 1 : 2); ++attempt) {
    try {
      return kind == MediaKind::Video ? probeVideo(path) : probeStill(path);
    } catch (...) {
      // Any failure inside the libraries (bad offsets, allocation limits) leaves the file
      // indexed without metadata, but for the dates a tolerant walk still finds.
    }
  }
  MediaInfo info;
  if (kind == MediaKind::Video) return info;
  info.captureTime = fallbackTime(path);
  return info;
}

void MediaProbe::slowReadsForTest(const std::string& suffix, std::chrono::milliseconds delay) {
  const std::lock_guard lock(slowReadsMutex);
  slowReadSuffix = suffix;
  slowReadDelay = delay;
  anySlowReads = !suffix.empty();
}

void MediaProbe::injectFaultsForTest(int failingReadCount, int lostXmpCount) {
  failingReads = failingReadCount;
  lostXmpDecodes = lostXmpCount;
}

MediaInfo MediaProbe::probeStill(const std::string& path) {
  MediaInfo info;
  if (takeFault(failingReads)) throw std::runtime_error("injected read failure");
  auto image = ExivImages::open(Exiv2::BasicIo::AutoPtr(new ReadOnlyIo(path)));
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  // exiv2 keeps a packet it could not decode and reads on without its XMP: decode it once more.
  Exiv2::XmpData redecoded;
  const bool lost = takeFault(lostXmpDecodes);
  if ((lost || image->xmpData().empty()) && !image->xmpPacket().empty()) redecoded = decodedPacket(image->xmpPacket());
  const Exiv2::XmpData& xmp = lost || !redecoded.empty() ? redecoded : image->xmpData();

  if (const auto orientation = positiveInt(exif, "Exif.Image.Orientation"); orientation && *orientation <= 8) {
    info.orientation = static_cast<int>(*orientation);
  }

  // The picture's own header: EXIF's PixelXDimension goes stale when an editor crops.
  const auto [width, height] = pixelSize(path, *image, info.orientation);
  if (width && height) {
    info.width = width;
    info.height = height;
  } else {
    info.width = positiveInt(exif, "Exif.Photo.PixelXDimension");
    info.height = positiveInt(exif, "Exif.Photo.PixelYDimension");
    if (!info.width || !info.height) info.width = info.height = std::nullopt;
    if (info.width && info.orientation >= 5) std::swap(info.width, info.height);
  }

  if (auto capture = captureTimeOf(path, exif, xmp, image->iptcData())) {
    info.captureTime = std::move(capture->time);
    info.subSecMs = capture->subSecMs;
  }

  info.cameraModel = textOf(exif, "Exif.Image.Model");
  if (!info.cameraModel) info.cameraModel = textOf(xmp, "Xmp.tiff.Model");
  info.lensModel = textOf(exif, "Exif.Photo.LensModel");
  if (!info.lensModel) info.lensModel = textOf(xmp, "Xmp.exifEX.LensModel");
  if (!info.lensModel) info.lensModel = textOf(xmp, "Xmp.aux.Lens");

  info.focalMm = positiveRational(exif, "Exif.Photo.FocalLength", 10'000);
  if (!info.focalMm) info.focalMm = xmpNumber(xmp, "Xmp.exif.FocalLength", 10'000);
  info.aperture = positiveRational(exif, "Exif.Photo.FNumber", 1'000);
  if (!info.aperture) info.aperture = xmpNumber(xmp, "Xmp.exif.FNumber", 1'000);
  if (!info.aperture) {
    // The APEX aperture value Av gives the f-number 2^(Av/2).
    if (const auto av = positiveRational(exif, "Exif.Photo.ApertureValue", 64)) info.aperture = std::exp2(*av / 2);
  }
  auto iso = positiveInt(exif, "Exif.Photo.ISOSpeedRatings");
  if (!iso) {
    if (const auto value = xmpNumber(xmp, "Xmp.exif.ISOSpeedRatings", 1'000'000)) iso = std::llround(*value);
  }
  if (iso) info.iso = static_cast<int>(*iso);

  const auto lat = gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
  const auto lon = gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
  if (lat && lon) {
    info.latitude = lat;
    info.longitude = lon;
  }

  const bool sphere = textOf(xmp, "Xmp.GPano.ProjectionType").has_value();
  if (info.width && info.height) {
    const double ratio = static_cast<double>(std::max(*info.width, *info.height)) /
                         static_cast<double>(std::min(*info.width, *info.height));
    info.isPanoramic = sphere || ratio >= kPanoramaRatio;
  } else {
    info.isPanoramic = sphere;
  }
  return info;
}

MediaInfo MediaProbe::probeVideo(const std::string& path) {
  MediaInfo info;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return info;
  auto deadline = std::chrono::steady_clock::now() + kVideoDeadline;
  ctx->interrupt_callback.callback = interruptAfterDeadline;
  ctx->interrupt_callback.opaque = &deadline;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "2000000", 0);
  const int opened = avformat_open_input(&ctx, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return info;  // avformat_open_input frees ctx on failure

  auto videoStream = [&]() -> const AVStream* {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      const AVStream* s = ctx->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return s;
    }
    return nullptr;
  };
  const AVStream* stream = videoStream();
  // MOV/MP4 headers carry duration and size; the costly stream analysis runs only when not.
  if (ctx->duration <= 0 || !stream || stream->codecpar->width <= 0) {
    avformat_find_stream_info(ctx, nullptr);
    stream = videoStream();
  }
  if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE) {
    info.durationSec = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  if (stream && stream->codecpar->width > 0 && stream->codecpar->height > 0) {
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
  }
  info.captureTime = videoCaptureTime(ctx->metadata);
  // Phones and cameras name themselves under their own keys.
  for (const char* key : {"com.apple.quicktime.model", "com.android.model", "model"}) {
    if ((info.cameraModel = avTag(ctx->metadata, key))) break;
  }
  info.contentIdentifier = avTag(ctx->metadata, "com.apple.quicktime.content.identifier");
  auto location = avTag(ctx->metadata, "com.apple.quicktime.location.ISO6709");
  if (!location) location = avTag(ctx->metadata, "location");
  double lat = 0;
  double lon = 0;
  if (location && parseIso6709(*location, lat, lon)) {
    info.latitude = lat;
    info.longitude = lon;
  }
  avformat_close_input(&ctx);
  return info;
}

}  // namespace orvane
