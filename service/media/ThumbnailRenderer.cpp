#include "media/ThumbnailRenderer.h"

#include "base/PathText.h"
#include "media/JpegEmbeddedPreview.h"
#include "media/PngChunks.h"

#include <jpeglib.h>
#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>
#include <vips/vector.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <csetjmp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

using vips::VImage;
using Result = ThumbnailRenderer::Result;
using Outcome = ThumbnailRenderer::Outcome;

const std::set<std::string, std::less<>> kRawExtensions = {
    "3fr", "ari", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff", "iiq", "k25", "kdc", "mef",
    "mos", "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
const std::set<std::string, std::less<>> kVideoExtensions = {"3gp", "avi", "m2ts", "m4v", "mkv", "mov",
                                                             "mp4", "mpeg", "mpg", "mts", "webm", "wmv"};
// Only container readers: libavformat can also read playlists, image sequences and text,
// which would let a crafted file pull in or render other files.
constexpr const char* kVideoFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,asf";
// libvips loaders that decode photos; the others (CSV, matrix, PDF, SVG, FITS …) could turn
// arbitrary files into pixels.
constexpr std::array<std::string_view, 6> kImageLoaders = {"VipsForeignLoadJpeg", "VipsForeignLoadPng",
                                                           "VipsForeignLoadTiff", "VipsForeignLoadWebp",
                                                           "VipsForeignLoadNsgif", "VipsForeignLoadHeif"};

bool isPhotoLoader(std::string_view loader) {
  return std::any_of(kImageLoaders.begin(), kImageLoaders.end(), [&](auto prefix) { return loader.starts_with(prefix); });
}

Result rendered(std::string jpeg) { return {Outcome::Rendered, std::move(jpeg), {}}; }
Result unsupported(std::string detail) { return {Outcome::Unsupported, {}, std::move(detail)}; }

bool overBudget(std::int64_t width, std::int64_t height) {
  return width <= 0 || height <= 0 || width * height > ThumbnailRenderer::kPixelBudget;
}

Result tooLarge(std::int64_t width, std::int64_t height) {
  return unsupported("图片过大：" + std::to_string(width) + " × " + std::to_string(height) + " 像素（上限为 " +
                     std::to_string(ThumbnailRenderer::kPixelBudget / 1000000) + " 百万像素）。");
}

bool pastDeadline(const ThumbnailRenderer::Deadline& deadline) { return std::chrono::steady_clock::now() > deadline; }

int cancelRawAfterDeadline(void* deadline, LibRaw_progress, int, int) {
  return pastDeadline(*static_cast<const ThumbnailRenderer::Deadline*>(deadline)) ? 1 : 0;
}

int interruptVideoAfterDeadline(void* deadline) {
  return pastDeadline(*static_cast<const ThumbnailRenderer::Deadline*>(deadline)) ? 1 : 0;
}

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};

// A file whose data ends early (a card pulled mid-copy) is a failure, not a grey picture.
vips::VOption* fitOptions(int size) {
  return VImage::option()->set("height", size)->set("size", VIPS_SIZE_DOWN)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

std::string encode(VImage image) {
  if (image.has_alpha()) {
    const double opaque = image.format() == VIPS_FORMAT_USHORT ? 65535 : 255;
    image = image.flatten(VImage::option()
                              ->set("background", std::vector<double>{opaque, opaque, opaque})
                              ->set("max_alpha", opaque));
  }
  const std::unique_ptr<VipsBlob, BlobUnref> blob(
      image.jpegsave_buffer(VImage::option()->set("Q", ThumbnailRenderer::kJpegQuality)->set("strip", true)));
  return std::string(static_cast<const char*>(blob->area.data), blob->area.length);
}

// Rotates clockwise by a multiple of 90 degrees.
VImage rotateClockwise(const VImage& image, int degrees) {
  switch (((degrees % 360) + 360) % 360) {
    case 90:
      return image.rot(VIPS_ANGLE_D90);
    case 180:
      return image.rot(VIPS_ANGLE_D180);
    case 270:
      return image.rot(VIPS_ANGLE_D270);
    default:
      return image;
  }
}

// libraw's flip code as a clockwise rotation (3: 180°, 5: 90° anticlockwise, 6: 90° clockwise).
int flipDegrees(int flip) {
  switch (flip) {
    case 3:
      return 180;
    case 5:
      return 270;
    case 6:
      return 90;
    default:
      return 0;
  }
}

// Wraps 8- or 16-bit interleaved pixels that outlive the returned image's use.
VImage fromPixels(const void* data, size_t length, int width, int height, int bands, int bits) {
  VImage image = VImage::new_from_memory(const_cast<void*>(data), length, width, height, bands,
                                         bits == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  const bool colour = bands >= 3;
  return image.copy(VImage::option()->set(
      "interpretation", bits == 16 ? (colour ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16)
                                   : (colour ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W)));
}

struct LibRawImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using LibRawImage = std::unique_ptr<libraw_processed_image_t, LibRawImageFree>;

std::string encodeLibRawBitmap(const libraw_processed_image_t& bitmap, int size, int degrees) {
  VImage image = fromPixels(bitmap.data, bitmap.data_size, bitmap.width, bitmap.height, bitmap.colors, bitmap.bits);
  return encode(rotateClockwise(image.thumbnail_image(size, fitOptions(size)), degrees));
}

struct FormatClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The first frame that decodes at or after `target` (in the stream's time base; none: the
// first frame at all), the last one decoded when the stream ends before it, or nothing.
std::unique_ptr<AVFrame, FrameFree> frameAt(AVFormatContext* format, int stream, AVCodecContext* codec,
                                            int64_t target) {
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVFrame, FrameFree> last;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet) return nullptr;
  // A file whose frames do not decode is not worth reading to its end.
  constexpr int kPacketLimit = 4000;
  bool draining = false;
  for (int read = 0; read < kPacketLimit; ++read) {
    if (!draining) {
      const int status = av_read_frame(format, packet.get());
      if (status >= 0 && packet->stream_index != stream) {
        av_packet_unref(packet.get());
        continue;
      }
      draining = status < 0;
      avcodec_send_packet(codec, draining ? nullptr : packet.get());
      av_packet_unref(packet.get());
    }
    for (;;) {
      const int received = avcodec_receive_frame(codec, frame.get());
      if (received == AVERROR(EAGAIN)) break;
      if (received < 0) return last;  // the end, or a decoder that gave up
      const int64_t pts = frame->best_effort_timestamp;
      if (target == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= target) return frame;
      last.reset(av_frame_clone(frame.get()));
      av_frame_unref(frame.get());
    }
  }
  return last;
}

// The largest JPEG scale-down (1/2, 1/4, 1/8) that still leaves the longer edge at least `size`
// and the shorter at least a pixel: libvips aborts the process on a scale-down to nothing (a
// panorama strip one pixel high).
int jpegShrinkFor(int width, int height, int size) {
  int shrink = 1;
  while (shrink < 8 && std::max(width, height) / (shrink * 2) >= size && std::min(width, height) / (shrink * 2) >= 1) {
    shrink *= 2;
  }
  return shrink;
}

// 8-bit grey or sRGB without a colour profile: pixels that need no colour handling.
bool isPlain(const VImage& image) {
  const int bands = image.bands();
  return image.format() == VIPS_FORMAT_UCHAR && (bands == 1 || bands == 3) &&
         (image.interpretation() == VIPS_INTERPRETATION_sRGB || image.interpretation() == VIPS_INTERPRETATION_B_W) &&
         image.get_typeof("icc-profile-data") == 0;
}

// Brings a decoded 8-bit picture down to fit a size × size box with OpenCV's area filter:
// with its vector code off, libvips' resampling costs more than a scaled JPEG decode itself.
// Nothing for pictures that need libvips' colour handling (a profile, alpha, 16 bits, CMYK).
std::optional<VImage> fittedByArea(const VImage& decoded, int size) {
  if (!isPlain(decoded)) return std::nullopt;
  const int bands = decoded.bands();
  const int width = decoded.width(), height = decoded.height();
  const double scale = std::min(1.0, double(size) / std::max(width, height));
  if (scale >= 1.0) return decoded;
  const int outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  size_t length = 0;
  std::unique_ptr<void, decltype(&g_free)> pixels(decoded.write_to_memory(&length), g_free);
  if (length != static_cast<size_t>(width) * height * bands) return std::nullopt;
  const cv::Mat in(height, width, bands == 3 ? CV_8UC3 : CV_8UC1, pixels.get());
  cv::Mat out;
  cv::resize(in, out, cv::Size(outWidth, outHeight), 0, 0, cv::INTER_AREA);
  VipsImage* image = vips_image_new_from_memory_copy(out.data, out.total() * out.elemSize(), outWidth, outHeight,
                                                      bands, VIPS_FORMAT_UCHAR);
  if (!image) throw vips::VError();
  VImage fitted(image, vips::STEAL);
  return fitted.copy(VImage::option()->set("interpretation", decoded.interpretation()));
}

// Whether a camera JPEG's embedded preview (its header read) can stand for the main picture
// at `size`: at least that size, and the same frame. A file with its own colour profile is
// left to the main picture, whose colours the preview need not share.
bool previewServes(const VImage& main, const VImage& preview, int size) {
  if (main.get_typeof("icc-profile-data") != 0) return false;
  const int width = preview.width(), height = preview.height();
  if (overBudget(width, height) || std::max(width, height) < size) return false;
  const double mainAspect = double(main.width()) / main.height();
  return std::abs(double(width) / height - mainAspect) <= 0.01 * mainAspect;
}

// The main picture's orientation turns its preview, as cameras store both the same way up.
int orientationOf(const VImage& main) {
  const int orientation = main.get_typeof("orientation") != 0 ? main.get_int("orientation") : 1;
  return orientation >= 2 && orientation <= 8 ? orientation : 1;
}

// A camera JPEG's embedded preview, when it serves (previewServes): decoding it skips
// entropy-decoding the whole main picture.
std::optional<Result> renderJpegPreview(const std::string& path, const VImage& main, int size) {
  if (main.get_typeof("icc-profile-data") != 0) return std::nullopt;
  const std::optional<std::string> bytes = JpegEmbeddedPreview::read(path);
  if (!bytes) return std::nullopt;
  try {
    const std::unique_ptr<VipsBlob, BlobUnref> blob(vips_blob_new(nullptr, bytes->data(), bytes->size()));
    const VImage header = VImage::new_from_buffer(blob->area.data, blob->area.length, "");
    if (!previewServes(main, header, size)) return std::nullopt;
    const VImage decoded = VImage::jpegload_buffer(
        blob.get(),
        VImage::option()->set("shrink", jpegShrinkFor(header.width(), header.height(), size))->set("autorotate", false));
    const std::optional<VImage> fitted = fittedByArea(decoded, size);
    VImage image = fitted ? *fitted : VImage::thumbnail_buffer(blob.get(), size, fitOptions(size)->set("no_rotate", true));
    if (const int orientation = orientationOf(main); orientation != 1) {
      image = image.copy();
      image.set("orientation", orientation);
      image = image.autorot();
    }
    return rendered(encode(image));
  } catch (const vips::VError&) {
    // An unreadable preview: the main picture still makes one.
    vips_error_clear();
    return std::nullopt;
  }
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void leaveJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
void quietJpeg(j_common_ptr) {}

// A JPEG of width × height decoded by libjpeg at 1/shrink of its size, straight into BGR rows:
// only the scaled inverse DCT runs, and no other copy is made. Empty when it does not decode.
cv::Mat decodeJpegBgr(const std::string& bytes, int width, int height, int shrink) {
  cv::Mat pixels((height + shrink - 1) / shrink, (width + shrink - 1) / shrink, CV_8UC3);
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = leaveJpeg;
  failure.manager.output_message = quietJpeg;
  // Nothing here owns anything but libjpeg's own state between this point and a failure.
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(shrink);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  bool whole = static_cast<int>(info.output_width) == pixels.cols &&
               static_cast<int>(info.output_height) == pixels.rows && info.output_components == 3;
  while (whole && info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.ptr(static_cast<int>(info.output_scanline));
    whole = jpeg_read_scanlines(&info, &row, 1) == 1;
  }
  if (whole) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return whole ? pixels : cv::Mat();
}

// Turns pixels stored with an EXIF orientation upright.
cv::Mat uprightPixels(const cv::Mat& stored, int orientation) {
  cv::Mat upright;
  switch (orientation) {
    case 2:
      cv::flip(stored, upright, 1);
      return upright;
    case 3:
      cv::rotate(stored, upright, cv::ROTATE_180);
      return upright;
    case 4:
      cv::flip(stored, upright, 0);
      return upright;
    case 5:
      cv::transpose(stored, upright);
      return upright;
    case 6:
      cv::rotate(stored, upright, cv::ROTATE_90_CLOCKWISE);
      return upright;
    case 7:
      cv::transpose(stored, upright);
      cv::flip(upright, upright, -1);
      return upright;
    case 8:
      cv::rotate(stored, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
      return upright;
    default:
      return stored;
  }
}

}  // namespace

namespace {
std::atomic<bool> vipsStarted{false};
}

bool ThumbnailRenderer::isInitialised() { return vipsStarted; }

void ThumbnailRenderer::initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("orvane-core") != 0) throw std::runtime_error("libvips cannot start");
    // Each pool thread renders one image; libvips' own threads per image would only contend.
    vips_concurrency_set(1);
    // The operation cache would hold whole images and could answer for a file changed in place.
    vips_cache_set_max(0);
    // libvips compiles small vector programs with liborc for each resize and frees them with
    // the image. liborc (0.4.33) frees compiled code without its lock, so renders on several
    // threads corrupt its list of code chunks and, sooner or later, the heap; without them
    // libvips uses its plain C loops.
    vips_vector_set_enabled(FALSE);
    av_log_set_level(AV_LOG_ERROR);
    vipsStarted = true;
  });
}

void ThumbnailRenderer::settleEnvironment(const char* argv0) { vips_guess_prefix(argv0, "VIPSHOME"); }

ThumbnailRenderer::Result ThumbnailRenderer::render(const std::string& path, int size) {
  return render(path, size, std::chrono::steady_clock::now() + kTimeLimit);
}

ThumbnailRenderer::Result ThumbnailRenderer::render(const std::string& path, int size, Deadline deadline,
                                                   bool decodeRaw) {
  initialise();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return {Outcome::Missing, {}, "文件不存在。"};
  if (!std::filesystem::is_regular_file(status)) return unsupported("这不是一个文件。");
  const std::string ext = lowerExtension(path);
  Result result;
  try {
    result = kRawExtensions.contains(ext)     ? renderRaw(path, size, deadline, decodeRaw)
             : kVideoExtensions.contains(ext) ? renderVideo(path, size, deadline)
                                              : renderImage(path, size);
  } catch (const vips::VError&) {
    // libvips keeps one error text for the whole process, which holds what other threads'
    // renders wrote too: it is no reason to give for this file.
    vips_error_clear();
    result = unsupported("无法解码这张图片，文件可能已损坏。");
  }
  if (result.outcome == Outcome::Unsupported && pastDeadline(deadline)) {
    return {Outcome::TimedOut, {}, "生成缩略图超时。"};
  }
  return result;
}

std::int64_t ThumbnailRenderer::claimedPixels(const std::string& path) {
  initialise();
  const std::string ext = lowerExtension(path);
  if (kRawExtensions.contains(ext) || kVideoExtensions.contains(ext)) return 0;
  const char* loader = vips_foreign_find_load(path.c_str());
  if (loader == nullptr || !isPhotoLoader(loader)) {
    vips_error_clear();
    return 0;
  }
  if (!PngChunks::fitTheFile(path)) return 0;  // render() refuses it
  try {
    const VImage header = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    return std::int64_t{header.width()} * header.height();
  } catch (const vips::VError&) {
    vips_error_clear();
    return 0;
  }
}

ThumbnailRenderer::Result ThumbnailRenderer::renderImage(const std::string& path, int size) {
  const char* loader = vips_foreign_find_load(path.c_str());
  if (loader == nullptr) {
    vips_error_clear();
    return unsupported("这不是图片文件。");
  }
  if (!isPhotoLoader(loader)) return unsupported("不支持这种图片格式。");
  if (!PngChunks::fitTheFile(path)) return unsupported("PNG 文件已损坏：有数据块超出了文件末尾。");
  const VImage header = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  if (overBudget(header.width(), header.height())) return tooLarge(header.width(), header.height());
  if (std::string_view(loader).starts_with("VipsForeignLoadJpeg")) {
    if (auto fromPreview = renderJpegPreview(path, header, size)) return std::move(*fromPreview);
  }
  if (std::string_view(loader).starts_with("VipsForeignLoadJpeg")) {
    const VImage decoded = VImage::jpegload(
        path.c_str(), VImage::option()
                          ->set("shrink", jpegShrinkFor(header.width(), header.height(), size))
                          ->set("autorotate", true)
                          ->set("access", VIPS_ACCESS_SEQUENTIAL)
                          ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
    if (auto fitted = fittedByArea(decoded, size)) return rendered(encode(*fitted));
  }
  // thumbnail() shrinks while loading (JPEG DCT scaling, HEIC and WebP thumbnails) and turns
  // the image upright, dropping the orientation tag.
  return rendered(encode(VImage::thumbnail(path.c_str(), size, fitOptions(size))));
}

cv::Mat ThumbnailRenderer::previewPixels(const std::string& path, int size) {
  initialise();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  // Only a JPEG has one, and the JPEG loader is asked by name: no loader sniffs the file.
  const std::optional<std::string> bytes = JpegEmbeddedPreview::read(path);
  if (!bytes) return {};
  try {
    const VImage main = VImage::jpegload(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    if (overBudget(main.width(), main.height()) || main.get_typeof("icc-profile-data") != 0) return {};
    const VImage header = VImage::new_from_buffer(bytes->data(), bytes->size(), "");
    if (!previewServes(main, header, size)) return {};
    // What needs libvips' colour handling goes the way render() takes.
    if (!isPlain(header)) return {};
    const int width = header.width(), height = header.height();
    // libjpeg's reduced-scale decode, as libvips' shrink-on-load does it.
    const cv::Mat decoded = decodeJpegBgr(*bytes, width, height, jpegShrinkFor(width, height, size));
    if (decoded.empty()) return {};
    const double scale = std::min(1.0, double(size) / std::max(width, height));
    cv::Mat fitted = decoded;
    if (scale < 1.0) {
      const cv::Size fit(std::max(1, static_cast<int>(std::lround(width * scale))),
                         std::max(1, static_cast<int>(std::lround(height * scale))));
      if (fit != decoded.size()) cv::resize(decoded, fitted, fit, 0, 0, cv::INTER_AREA);
    }
    return uprightPixels(fitted, orientationOf(main));
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  } catch (const cv::Exception&) {
    return {};
  }
}

ThumbnailRenderer::Result ThumbnailRenderer::renderRaw(const std::string& path, int size, const Deadline& deadline,
                                                      bool decodeRaw) {
  auto raw = std::make_unique<LibRaw>();
  raw->set_progress_handler(cancelRawAfterDeadline, const_cast<Deadline*>(&deadline));
  if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return unsupported("无法读取这个 RAW 文件。");
  const auto& sizes = raw->imgdata.sizes;
  if (overBudget(sizes.raw_width, sizes.raw_height)) return tooLarge(sizes.raw_width, sizes.raw_height);
  const int degrees = flipDegrees(sizes.flip);

  // The camera's own preview is fast and looks as the camera showed it.
  const auto& thumbnail = raw->imgdata.thumbnail;
  const bool previewServes = !decodeRaw || std::max<int>(thumbnail.twidth, thumbnail.theight) >= size;
  if (previewServes && !overBudget(thumbnail.twidth, thumbnail.theight) && raw->unpack_thumb() == LIBRAW_SUCCESS) {
    int error = 0;
    LibRawImage preview(raw->dcraw_make_mem_thumb(&error));
    if (preview) {
      try {
        if (preview->type == LIBRAW_IMAGE_JPEG) {
          // Its pixels are stored unrotated; the RAW's flip turns them, not a tag of its own.
          const std::unique_ptr<VipsBlob, BlobUnref> blob(vips_blob_new(nullptr, preview->data, preview->data_size));
          const VImage header = VImage::new_from_buffer(blob->area.data, blob->area.length, "");
          if (overBudget(header.width(), header.height())) throw vips::VError("preview too large");
          VImage image = VImage::thumbnail_buffer(blob.get(), size, fitOptions(size)->set("no_rotate", true));
          return rendered(encode(rotateClockwise(image, degrees)));
        }
        if (preview->type == LIBRAW_IMAGE_BITMAP) return rendered(encodeLibRawBitmap(*preview, size, degrees));
      } catch (const vips::VError&) {
        // An unreadable preview: the sensor data below still makes a picture.
        vips_error_clear();
      }
    }
  }

  // Half size skips the demosaic's interpolation: a quarter of the work, and a 24-megapixel
  // sensor still gives 3000 pixels.
  raw->imgdata.params.half_size = 1;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
    return unsupported("无法解码这个 RAW 文件的图像数据。");
  }
  int error = 0;
  LibRawImage bitmap(raw->dcraw_make_mem_image(&error));
  if (!bitmap || bitmap->type != LIBRAW_IMAGE_BITMAP) return unsupported("无法解码这个 RAW 文件的图像数据。");
  // dcraw_make_mem_image has already applied the flip.
  return rendered(encodeLibRawBitmap(*bitmap, size, 0));
}

ThumbnailRenderer::Result ThumbnailRenderer::renderVideo(const std::string& path, int size, const Deadline& deadline) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kVideoFormats, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) return unsupported("无法读取这个视频文件。");
  opened->interrupt_callback.callback = interruptVideoAfterDeadline;
  opened->interrupt_callback.opaque = const_cast<Deadline*>(&deadline);
  const int openStatus = avformat_open_input(&opened, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (openStatus < 0) return unsupported("无法读取这个视频文件。");
  std::unique_ptr<AVFormatContext, FormatClose> format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return unsupported("无法读取这个视频文件。");

  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return unsupported("这个文件中没有视频画面。");
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  if (overBudget(parameters->width, parameters->height)) return tooLarge(parameters->width, parameters->height);
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) {
    return unsupported("没有能解码这个视频的解码器。");
  }
  codec->thread_count = 1;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return unsupported("没有能解码这个视频的解码器。");

  // A frame a tenth of the way in: past the fade-in or the black first frame of many clips.
  std::unique_ptr<AVFrame, FrameFree> frame;
  const AVStream* video = format->streams[stream];
  if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
    int64_t target = av_rescale_q(format->duration / 10, AVRational{1, AV_TIME_BASE}, video->time_base);
    if (video->start_time != AV_NOPTS_VALUE) target += video->start_time;
    if (av_seek_frame(format.get(), stream, target, AVSEEK_FLAG_BACKWARD) >= 0) {
      avcodec_flush_buffers(codec.get());
      frame = frameAt(format.get(), stream, codec.get(), target);
    }
    if (!frame && av_seek_frame(format.get(), stream, 0, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(codec.get());
  }
  if (!frame) frame = frameAt(format.get(), stream, codec.get(), AV_NOPTS_VALUE);
  if (!frame || frame->width <= 0 || frame->height <= 0) return unsupported("无法解码视频中的画面。");

  // Scale straight to the thumbnail size, honouring non-square pixels.
  const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
  const double displayWidth = frame->width * av_q2d(aspect);
  const double scale = std::min(1.0, size / std::max(displayWidth, static_cast<double>(frame->height)));
  const int width = std::max(1, static_cast<int>(std::lround(displayWidth * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(frame->height * scale)));
  std::unique_ptr<SwsContext, ScalerFree> scaler(
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height,
                     AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return unsupported("不支持这个视频的像素格式。");
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {width * 3, 0, 0, 0};
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);

  // Phones store portrait video as landscape frames plus a display rotation.
  int degrees = 0;
  if (const auto* matrix = reinterpret_cast<const int32_t*>(
          av_stream_get_side_data(format->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
    const double rotation = -av_display_rotation_get(matrix);
    if (std::isfinite(rotation)) degrees = static_cast<int>(std::lround(rotation / 90.0)) * 90;
  }
  return rendered(encode(rotateClockwise(fromPixels(pixels.data(), pixels.size(), width, height, 3, 8), degrees)));
}

}  // namespace orvane
