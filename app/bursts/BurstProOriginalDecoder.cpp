#include "BurstProOriginalDecoder.h"

#include "bursts/BurstPairedFileResolver.h"
#include "core/WorkerPool.h"
#include "media/PngChunks.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <libraw/libraw.h>
// glib names struct fields "signals", which Qt defines as a keyword.
#undef signals
#include <vips/vips8>
#include <vips/vector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <semaphore>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

using vips::VImage;

namespace {

using Decoded = std::optional<BurstProDecodedImage>;
using CancelFlag = BurstProOriginalDecoder::CancelFlag;

// Loaders of photo formats only; the others (PDF, SVG, matrix, CSV …) could turn any file
// into pixels.
constexpr std::array<std::string_view, 6> kPhotoLoaders = {"VipsForeignLoadJpeg", "VipsForeignLoadPng",
                                                           "VipsForeignLoadTiff", "VipsForeignLoadWebp",
                                                           "VipsForeignLoadNsgif", "VipsForeignLoadHeif"};

// Every decode takes a slot, whatever thread runs it: a pool alone would not bound the
// decodes that callers run themselves (a future's waiter runs a task that has not started).
std::counting_semaphore<BurstProOriginalDecoder::kMaxConcurrentDecodes> decodeSlots{
    BurstProOriginalDecoder::kMaxConcurrentDecodes};

struct DecodeSlot {
  DecodeSlot() { decodeSlots.acquire(); }
  ~DecodeSlot() { decodeSlots.release(); }
  DecodeSlot(const DecodeSlot&) = delete;
  DecodeSlot& operator=(const DecodeSlot&) = delete;
};

std::atomic<int> started{0};
std::atomic<int> running{0};
std::atomic<int> peak{0};

bool cancelled(const CancelFlag& cancel) { return cancel && cancel->load(); }

void initialiseVips() {
  static std::once_flag once;
  std::call_once(once, [] {
    VIPS_INIT("orvane");
    // The operation cache would keep whole decoded frames alive.
    vips_cache_set_max(0);
    // Frames decode on several threads at once, and liborc frees the vector code libvips
    // compiles for them without its lock: the plain C loops instead, as the service does.
    vips_vector_set_enabled(FALSE);
  });
}

bool isReadableFile(const QByteArray& path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.constData(), R_OK) == 0;
}

bool headerRefused(qint64 width, qint64 height) {
  return width < 1 || height < 1 || width > BurstProOriginalDecoder::kMaxHeaderSide ||
         height > BurstProOriginalDecoder::kMaxHeaderSide || width * height > BurstProOriginalDecoder::kMaxHeaderPixels;
}

BurstProDecodedImage wrap(const QString& path, QImage image, int expectedWidth, int expectedHeight) {
  const int w = image.width();
  const int h = image.height();
  return {path, std::move(image), w, h, BurstProOriginalDecoder::isFullResolution(w, h, expectedWidth, expectedHeight)};
}

// libvips calls this while it computes; setting the kill flag makes the computation fail.
void onEval(VipsImage* image, VipsProgress*, void* flag) {
  if (static_cast<std::atomic<bool>*>(flag)->load()) vips_image_set_kill(image, TRUE);
}

// 8-bit sRGB, alpha flattened on white as the previews are, laid out as Format_RGB32.
QImage toRgb32(VImage image, const CancelFlag& cancel) {
  if (vips_image_get_typeof(image.get_image(), VIPS_META_ICC_NAME)) {
    try {
      image = image.icc_transform("srgb", VImage::option()->set("embedded", true));
    } catch (const vips::VError&) {
      // A broken profile: the pixels as they are.
    }
  }
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.has_alpha()) image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
  if (image.bands() < 3) image = VImage::bandjoin(std::vector<VImage>{image[0], image[0], image[0]});
  // Memory order B, G, R, X: QImage's 32-bit RGB on a little-endian machine.
  VImage bgrx = VImage::bandjoin(std::vector<VImage>{image[2], image[1], image[0]}).bandjoin_const(std::vector<double>{255});
  if (cancel) {
    vips_image_set_progress(bgrx.get_image(), TRUE);
    g_signal_connect(bgrx.get_image(), "eval", G_CALLBACK(onEval), cancel.get());
  }
  size_t size = 0;
  void* pixels = bgrx.write_to_memory(&size);
  const int w = bgrx.width();
  const int h = bgrx.height();
  if (pixels == nullptr || size != size_t(w) * size_t(h) * 4) {
    g_free(pixels);
    return {};
  }
  return QImage(static_cast<uchar*>(pixels), w, h, w * 4, QImage::Format_RGB32, [](void* p) { g_free(p); }, pixels);
}

Decoded decodeWithVips(const QString& path, const QByteArray& native, const CancelFlag& cancel, qint64 maxPixels) {
  initialiseVips();
  const char* loader = vips_foreign_find_load(native.constData());
  if (loader == nullptr) {
    vips_error_clear();
    return std::nullopt;
  }
  const std::string_view name(loader);
  if (std::none_of(kPhotoLoaders.begin(), kPhotoLoaders.end(), [&](auto p) { return name.starts_with(p); })) {
    return std::nullopt;
  }
  if (!orvane::PngChunks::fitTheFile(native.toStdString())) return std::nullopt;
  try {
    // A picture with missing or broken data is not shown as the original.
    const auto strict = [] { return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED); };
    VImage header = VImage::new_from_file(native.constData(), strict()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const int width = header.width();
    const int height = header.height();
    if (headerRefused(width, height)) return std::nullopt;
    const int orientation = vips_image_get_orientation(header.get_image());
    const bool upright = orientation <= 1 || orientation > 8;
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    const int expectedWidth = quarterTurn ? height : width;
    const int expectedHeight = quarterTurn ? width : height;
    if (cancelled(cancel)) return std::nullopt;

    VImage image;
    if (qint64(width) * height > maxPixels) {
      const double scale = std::sqrt(double(maxPixels) / (double(width) * height));
      const int boxWidth = std::max(1, int(expectedWidth * scale));
      const int boxHeight = std::max(1, int(expectedHeight * scale));
      image = VImage::thumbnail(native.constData(), boxWidth,
                                VImage::option()->set("height", boxHeight)->set("size", VIPS_SIZE_DOWN));
    } else if (upright) {
      image = header;
    } else {
      // Turning needs the whole picture; keep it in memory rather than a temporary file.
      image = VImage::new_from_file(native.constData(), strict()->set("memory", true)).autorot();
    }
    QImage pixels = toRgb32(image, cancel);
    if (pixels.isNull() || cancelled(cancel)) return std::nullopt;
    return wrap(path, std::move(pixels), expectedWidth, expectedHeight);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

std::function<void(bool)>& rawProgressHook() {
  static std::function<void(bool)> hook;
  return hook;
}

int onRawProgress(void* flag, enum LibRaw_progress stage, int, int) {
  if (const auto& hook = rawProgressHook()) hook(stage >= LIBRAW_PROGRESS_LOAD_RAW);
  return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

struct LibRawImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

Decoded decodeWithLibRaw(const QString& path, const QByteArray& native, const CancelFlag& cancel, qint64 maxPixels) {
  auto raw = std::make_unique<LibRaw>();
  if (cancel) raw->set_progress_handler(&onRawProgress, cancel.get());
  if (raw->open_file(native.constData()) != LIBRAW_SUCCESS) return std::nullopt;
  const int width = raw->imgdata.sizes.width;
  const int height = raw->imgdata.sizes.height;
  if (headerRefused(width, height) || std::min(width, height) <= BurstProOriginalDecoder::kRawShortSideFloor) {
    return std::nullopt;
  }
  // Past the ceiling, libraw's half-size rendering: a quarter of the pixels.
  const qint64 pixels = qint64(width) * height;
  if (pixels > 4 * maxPixels) return std::nullopt;
  auto& params = raw->imgdata.params;
  params.half_size = pixels > maxPixels ? 1 : 0;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.user_qual = 3;  // AHD, libraw's and dcraw's default
  const int flip = raw->imgdata.sizes.flip;
  const bool quarterTurn = flip == 5 || flip == 6;
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return std::nullopt;
  int error = 0;
  const std::unique_ptr<libraw_processed_image_t, LibRawImageFree> bitmap(raw->dcraw_make_mem_image(&error));
  if (!bitmap || bitmap->type != LIBRAW_IMAGE_BITMAP || bitmap->bits != 8 || (bitmap->colors != 3 && bitmap->colors != 1)) {
    return std::nullopt;
  }
  raw.reset();  // its buffers are no longer needed while the bitmap is converted
  const QImage::Format format = bitmap->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
  const QImage view(bitmap->data, bitmap->width, bitmap->height, bitmap->width * bitmap->colors, format);
  QImage image = view.convertToFormat(QImage::Format_RGB32);
  if (image.isNull() || cancelled(cancel)) return std::nullopt;
  return wrap(path, std::move(image), quarterTurn ? height : width, quarterTurn ? width : height);
}

QThreadPool& decodePool() {
  static QThreadPool& pool = WorkerPool::make(BurstProOriginalDecoder::kMaxConcurrentDecodes);
  return pool;
}

}  // namespace

bool BurstProOriginalDecoder::isFullResolution(int width, int height, int expectedWidth, int expectedHeight) {
  return width >= int(0.95 * expectedWidth) && height >= int(0.95 * expectedHeight);
}

std::optional<BurstProDecodedImage> BurstProOriginalDecoder::decode(const QString& path, const CancelFlag& cancel,
                                                                    qint64 maxPixels) {
  if (cancelled(cancel)) return std::nullopt;
  const QByteArray native = QFile::encodeName(path);
  if (!isReadableFile(native)) return std::nullopt;
  const DecodeSlot slot;
  // A request cancelled while it waited for its turn never starts.
  if (cancelled(cancel)) return std::nullopt;
  started.fetch_add(1);
  const int now = running.fetch_add(1) + 1;
  for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  Decoded result = BurstPairedFileResolver::isRAWPath(path) ? decodeWithLibRaw(path, native, cancel, maxPixels)
                                                            : decodeWithVips(path, native, cancel, maxPixels);
  running.fetch_sub(1);
  return result;
}

QFuture<std::optional<BurstProDecodedImage>> BurstProOriginalDecoder::decodeAsync(const QString& path, CancelFlag cancel) {
  return QtConcurrent::run(&decodePool(), [path, cancel] { return decode(path, cancel); });
}

int BurstProOriginalDecoder::startedDecodes() { return started.load(); }
int BurstProOriginalDecoder::peakConcurrentDecodes() { return peak.load(); }

void BurstProOriginalDecoder::setRawProgressHookForTests(std::function<void(bool developing)> hook) {
  rawProgressHook() = std::move(hook);
}
