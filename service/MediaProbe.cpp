/*
 * Reads capture time, dimensions, camera, position and similar metadata of one media file into a
 * MediaInfo. probe tests that the path opens, sets up the libraries once per process, then sends
 * videos to libavformat and every other kind to exiv2. Small helpers turn blank, malformed or
 * out-of-range tag values into absent fields, which lets the next source be tried. An exception
 * from either reader becomes an empty MediaInfo, while a path that cannot be opened gives nullopt,
 * so callers can tell the two apart.
 */
#include "MediaProbe.h"

#include "PathText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

// exiv2 0.27 still names std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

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

// kindOf compares exactly, so an entry must be lower case and without a dot, like the rest. The
// array takes its size from the list.
constexpr std::array kFormats{
    Format{"jpg", MediaKind::Photo},  Format{"jpeg", MediaKind::Photo}, Format{"heic", MediaKind::Photo},
    Format{"heif", MediaKind::Photo}, Format{"hif", MediaKind::Photo},  Format{"avif", MediaKind::Photo},
    Format{"png", MediaKind::Photo},  Format{"tif", MediaKind::Photo},  Format{"tiff", MediaKind::Photo},
    Format{"webp", MediaKind::Photo}, Format{"gif", MediaKind::Photo},  Format{"cr2", MediaKind::Raw},
    Format{"cr3", MediaKind::Raw},    Format{"nef", MediaKind::Raw},    Format{"arw", MediaKind::Raw},
    Format{"raf", MediaKind::Raw},    Format{"orf", MediaKind::Raw},    Format{"rw2", MediaKind::Raw},
    Format{"dng", MediaKind::Raw},    Format{"pef", MediaKind::Raw},    Format{"srw", MediaKind::Raw},
    Format{"mov", MediaKind::Video},  Format{"mp4", MediaKind::Video},  Format{"m4v", MediaKind::Video},
};

// A long side of at least this many times the short side reads as a panorama.
constexpr double kPanoramaRatio = 2.2;
// libavformat gives up on a file after this long (a hostile container must not hang a scan).
constexpr auto kVideoDeadline = std::chrono::seconds(5);

// The XMP toolkit inside exiv2 needs outside locking. exiv2 keeps a pointer to this mutex after
// initialization, hence the static storage.
std::mutex xmpMutex;

void lockXmp(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  lock ? mutex->lock() : mutex->unlock();
}

// Strips white space and NUL bytes, which pad some fixed-length tags, from both ends. The lambda
// takes unsigned char because std::isspace is undefined for negative values.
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

template <class Key, class Data>
std::optional<std::string> keyText(const Data& data, const char* key) {
  // The exiv2 key constructors throw on a name they do not know. Treating that as absent costs one
  // tag instead of the whole file's metadata.
  try {
    const auto it = data.findKey(Key(key));
    if (it == data.end() || it->count() == 0) return std::nullopt;
    return nonEmpty(it->toString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> textOf(const Exiv2::ExifData& exif, const char* key) {
  return keyText<Exiv2::ExifKey>(exif, key);
}

std::optional<std::string> textOf(const Exiv2::XmpData& xmp, const char* key) {
  return keyText<Exiv2::XmpKey>(xmp, key);
}

std::optional<std::int64_t> positiveInt(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return std::nullopt;
  const long value = it->toLong(0);
  // Zero never counts as a value here, and the upper bound equals the one probeStill puts on
  // header dimensions.
  if (value <= 0 || value > 1'000'000) return std::nullopt;
  return value;
}

// Degrees from the three rationals of a GPS coordinate and its N/S/E/W reference.
std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey,
                                    char negativeRef, double limit) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() != 3) return std::nullopt;
  double degrees = 0;
  double scale = 1;
  // Degrees, minutes and seconds are divided by 1, 60 and 3600: 12/1, 30/1, 36/1 gives 12 + 0.5 +
  // 0.01 = 12.51. A zero denominator drops the whole coordinate.
  for (long i = 0; i < 3; ++i) {
    const auto [num, den] = it->toRational(i);
    if (den == 0) return std::nullopt;
    degrees += static_cast<double>(num) / den / scale;
    scale *= 60;
  }
  // The range is checked while the value is still unsigned; the hemisphere is applied afterwards.
  if (!std::isfinite(degrees) || degrees < 0 || degrees > limit) return std::nullopt;
  const auto ref = textOf(exif, refKey);
  // Only the first letter counts, in either case. Without a reference the coordinate stays
  // positive.
  if (ref && !ref->empty() && std::toupper(static_cast<unsigned char>((*ref)[0])) == negativeRef) degrees = -degrees;
  return degrees;
}

// Uses the time zone of the process. localtime_r fills the caller's own struct, so concurrent
// probes share no buffer.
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
  // This tag is preferred because it holds the wall time at the place of recording. If it does not
  // parse, creation_time is tried next.
  if (const auto local = avTag(metadata, "com.apple.quicktime.creationdate")) {
    if (auto time = MediaProbe::normalizeExifTime(*local)) return time;
  }
  const auto utc = avTag(metadata, "creation_time");
  if (!utc) return std::nullopt;
  const auto normalized = MediaProbe::normalizeExifTime(*utc);
  if (!normalized) return std::nullopt;
  std::tm tm{};
  if (!strptime(normalized->c_str(), "%Y:%m:%d %H:%M:%S", &tm)) return std::nullopt;
  // timegm reads the fields as UTC, where mktime would take them as local. With the process at
  // UTC+8, 02:00:00 comes back from formatLocal as 10:00:00.
  const std::time_t seconds = timegm(&tm);
  // Muxers write an all-zero time when they know none.
  if (seconds <= 0) return std::nullopt;
  return formatLocal(seconds);
}

// libavformat polls this during blocking work, and a nonzero result aborts the operation. The
// steady clock keeps the limit unaffected by changes to the system time.
int interruptAfterDeadline(void* opaque) {
  const auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(opaque);
  return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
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
  // Accepts "yyyy:MM:dd HH:mm:ss" and the ISO spellings "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-ddTHH:mm:ss".
  if (text.size() < 19) return std::nullopt;
  // Fractions and zone suffixes are cut off, not applied: "2024-06-01T10:00:00+0800" becomes
  // "2024:06:01 10:00:00".
  std::string out(text.substr(0, 19));
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (i == 4 || i == 7) {
      if (c != ':' && c != '-') return std::nullopt;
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
  // The loop has already proved every field to be digits, so none is negative. An all-zero date
  // fails on the year, and second 60 admits a leap second.
  if (year < 1800 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  return out;
}

bool MediaProbe::parseIso6709(std::string_view text, double& latitude, double& longitude) {
  // "+37.7858-122.4064+000.000/": signed latitude, signed longitude, optional altitude.
  const std::string s(text);
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  char* end = nullptr;
  // The sign of the longitude ends the first number: for "+37.7858-122.4064/" strtod stops at "-",
  // and the second call reads -122.4064 from there. Text after the longitude is ignored.
  const double lat = std::strtod(s.c_str(), &end);
  if (!end || (*end != '+' && *end != '-')) return false;
  const char* lonStart = end;
  const double lon = std::strtod(lonStart, &end);
  if (end == lonStart) return false;
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180) return false;
  // The outputs are written only once both numbers have passed, so a false return leaves the
  // caller's values untouched.
  latitude = lat;
  longitude = lon;
  return true;
}

void MediaProbe::initializeLibraries() {
  // Threads that arrive during the first call wait until it finishes, so none uses exiv2 before
  // the XMP lock is registered. BMFF support is off by default and is needed for HEIC, AVIF and
  // CR3.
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
  // The descriptor only tests readability; the libraries open the path again themselves.
  // O_NOFOLLOW makes a symbolic link as the last path component fail, which yields nullopt.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  initializeLibraries();
  try {
    return kind == MediaKind::Video ? probeVideo(path) : probeStill(path);
  } catch (...) {
    // Any failure inside the libraries (bad offsets, allocation limits) leaves the file
    // indexed without metadata.
    return MediaInfo{};
  }
}

MediaInfo MediaProbe::probeStill(const std::string& path) {
  MediaInfo info;
  auto image = Exiv2::ImageFactory::open(path, false);
  if (!image.get()) return info;
  image->readMetadata();
  // Both references point into image, which must stay alive until the last tag is read.
  const Exiv2::ExifData& exif = image->exifData();
  const Exiv2::XmpData& xmp = image->xmpData();

  const auto width = image->pixelWidth();
  const auto height = image->pixelHeight();
  // Dimensions from the image itself come first, with the EXIF tags as fallback. Either way width
  // and height are set together or not at all, which the ratio below relies on.
  if (width > 0 && height > 0 && width <= 1'000'000 && height <= 1'000'000) {
    info.width = width;
    info.height = height;
  } else {
    info.width = positiveInt(exif, "Exif.Photo.PixelXDimension");
    info.height = positiveInt(exif, "Exif.Photo.PixelYDimension");
    if (!info.width || !info.height) info.width = info.height = std::nullopt;
  }

  if (const auto orientation = positiveInt(exif, "Exif.Image.Orientation"); orientation && *orientation <= 8) {
    info.orientation = static_cast<int>(*orientation);
  }

  for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
                          "Exif.Image.DateTime"}) {
    if (const auto text = textOf(exif, key)) {
      // The assignment is also the test: a tag that does not parse resets captureTime to empty and
      // the loop moves on to the next key.
      if ((info.captureTime = normalizeExifTime(*text))) break;
    }
  }
  if (!info.captureTime) {
    if (const auto text = textOf(xmp, "Xmp.exif.DateTimeOriginal")) info.captureTime = normalizeExifTime(*text);
  }

  info.cameraModel = textOf(exif, "Exif.Image.Model");
  if (!info.cameraModel) info.cameraModel = textOf(xmp, "Xmp.tiff.Model");
  info.lensModel = textOf(exif, "Exif.Photo.LensModel");
  if (!info.lensModel) info.lensModel = textOf(xmp, "Xmp.exifEX.LensModel");
  if (!info.lensModel) info.lensModel = textOf(xmp, "Xmp.aux.Lens");

  const auto lat = gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
  const auto lon = gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
  // Half a position is useless, so one bad coordinate drops both.
  if (lat && lon) {
    info.latitude = lat;
    info.longitude = lon;
  }

  // The presence of the tag is enough, whatever its value. Otherwise the shape decides: 6000x2500
  // has ratio 2.4 and counts, 6000x4000 has 1.5 and does not.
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
  // The context holds a pointer to this local, so it must be closed before the function returns.
  // The one deadline covers opening and stream analysis together.
  ctx->interrupt_callback.opaque = &deadline;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "2000000", 0);
  const int opened = avformat_open_input(&ctx, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return info;  // avformat_open_input frees ctx on failure

  // Cover art is stored as a video stream too; skipping attached pictures keeps its size from
  // being taken for the video's.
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
    // The result is ignored on purpose: after an error or the deadline, whatever is already known
    // is still used. The stream is looked up again because analysis can add streams.
    avformat_find_stream_info(ctx, nullptr);
    stream = videoStream();
  }
  if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE) {
    // Duration is counted in units of 1/AV_TIME_BASE second, so 12,500,000 becomes 12.5.
    info.durationSec = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  if (stream && stream->codecpar->width > 0 && stream->codecpar->height > 0) {
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
  }
  info.captureTime = videoCaptureTime(ctx->metadata);
  info.cameraModel = avTag(ctx->metadata, "com.apple.quicktime.model");
  info.contentIdentifier = avTag(ctx->metadata, "com.apple.quicktime.content.identifier");
  auto location = avTag(ctx->metadata, "com.apple.quicktime.location.ISO6709");
  if (!location) location = avTag(ctx->metadata, "location");
  double lat = 0;
  double lon = 0;
  if (location && parseIso6709(*location, lat, lon)) {
    info.latitude = lat;
    info.longitude = lon;
  }
  // Frees the streams and the metadata dictionary, so everything must be copied into info before
  // this point.
  avformat_close_input(&ctx);
  return info;
}

}  // namespace orvane
