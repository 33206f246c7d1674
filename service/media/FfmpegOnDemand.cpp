// The service links no FFmpeg library: with the codecs they bring, they are sixty-odd of the
// libraries every launch loads and relocates before it can answer, and only videos need them.
// Each FFmpeg function the service calls is defined here and opens the libraries on its first
// call; without them a call fails as FFmpeg reports a missing feature, and the video with it.
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace {

struct Libraries {
  void* util = nullptr;
  void* codec = nullptr;
  void* format = nullptr;
  void* scale = nullptr;
};

// The log level asked for before the libraries were opened, set on them once they are.
std::atomic<int> pendingLogLevel{INT_MIN};
std::atomic<bool> opened{false};

void* open(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

const Libraries& libraries() {
  static const Libraries loaded = [] {
    Libraries l;
    l.util = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    l.codec = open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    l.format = open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    l.scale = open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR));
    if (l.util) {
      if (auto* setLevel = reinterpret_cast<decltype(&av_log_set_level)>(::dlsym(l.util, "av_log_set_level"))) {
        if (const int level = pendingLogLevel.load(); level != INT_MIN) setLevel(level);
      }
    }
    opened = true;
    return l;
  }();
  return loaded;
}

template <typename Function>
Function* symbol(void* library, const char* name) {
  return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// The function of that name in the library, or the fallback when it cannot be had.
#define ORVANE_FFMPEG(library, name, fallback, ...)                                            \
  static auto* const real = symbol<decltype(name)>(libraries().library, #name);               \
  if (!real) return fallback;                                                                 \
  return real(__VA_ARGS__)

extern "C" {

void av_log_set_level(int level) {
  pendingLogLevel = level;
  if (!opened) return;
  ORVANE_FFMPEG(util, av_log_set_level, void(), level);
}

int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags) {
  ORVANE_FFMPEG(util, av_dict_set, AVERROR(ENOSYS), pm, key, value, flags);
}

void av_dict_free(AVDictionary** m) { ORVANE_FFMPEG(util, av_dict_free, void(), m); }

AVDictionaryEntry* av_dict_get(const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags) {
  ORVANE_FFMPEG(util, av_dict_get, nullptr, m, key, prev, flags);
}

double av_display_rotation_get(const int32_t matrix[9]) {
  ORVANE_FFMPEG(util, av_display_rotation_get, 0.0, matrix);
}

AVFrame* av_frame_alloc(void) { ORVANE_FFMPEG(util, av_frame_alloc, nullptr); }

AVFrame* av_frame_clone(const AVFrame* src) { ORVANE_FFMPEG(util, av_frame_clone, nullptr, src); }

void av_frame_free(AVFrame** frame) { ORVANE_FFMPEG(util, av_frame_free, void(), frame); }

void av_frame_unref(AVFrame* frame) { ORVANE_FFMPEG(util, av_frame_unref, void(), frame); }

int64_t av_rescale_q(int64_t a, AVRational bq, AVRational cq) { ORVANE_FFMPEG(util, av_rescale_q, 0, a, bq, cq); }

AVPacket* av_packet_alloc(void) { ORVANE_FFMPEG(codec, av_packet_alloc, nullptr); }

void av_packet_free(AVPacket** pkt) { ORVANE_FFMPEG(codec, av_packet_free, void(), pkt); }

void av_packet_unref(AVPacket* pkt) { ORVANE_FFMPEG(codec, av_packet_unref, void(), pkt); }

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
  ORVANE_FFMPEG(codec, avcodec_alloc_context3, nullptr, codec);
}

void avcodec_flush_buffers(AVCodecContext* avctx) { ORVANE_FFMPEG(codec, avcodec_flush_buffers, void(), avctx); }

void avcodec_free_context(AVCodecContext** avctx) { ORVANE_FFMPEG(codec, avcodec_free_context, void(), avctx); }

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  ORVANE_FFMPEG(codec, avcodec_open2, AVERROR(ENOSYS), avctx, codec, options);
}

int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
  ORVANE_FFMPEG(codec, avcodec_parameters_to_context, AVERROR(ENOSYS), codec, par);
}

int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) {
  ORVANE_FFMPEG(codec, avcodec_receive_frame, AVERROR(ENOSYS), avctx, frame);
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) {
  ORVANE_FFMPEG(codec, avcodec_send_packet, AVERROR(ENOSYS), avctx, avpkt);
}

AVFormatContext* avformat_alloc_context(void) { ORVANE_FFMPEG(format, avformat_alloc_context, nullptr); }

void avformat_close_input(AVFormatContext** s) { ORVANE_FFMPEG(format, avformat_close_input, void(), s); }

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  ORVANE_FFMPEG(format, avformat_find_stream_info, AVERROR(ENOSYS), ic, options);
}

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
  ORVANE_FFMPEG(format, avformat_open_input, AVERROR(ENOSYS), ps, url, fmt, options);
}

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
  ORVANE_FFMPEG(format, av_find_best_stream, AVERROR(ENOSYS), ic, type, wanted_stream_nb, related_stream,
                decoder_ret, flags);
}

int av_read_frame(AVFormatContext* s, AVPacket* pkt) { ORVANE_FFMPEG(format, av_read_frame, AVERROR(ENOSYS), s, pkt); }

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags) {
  ORVANE_FFMPEG(format, av_seek_frame, AVERROR(ENOSYS), s, stream_index, timestamp, flags);
}

uint8_t* av_stream_get_side_data(const AVStream* stream, enum AVPacketSideDataType type, size_t* size) {
  ORVANE_FFMPEG(format, av_stream_get_side_data, nullptr, stream, type, size);
}

void sws_freeContext(struct SwsContext* swsContext) { ORVANE_FFMPEG(scale, sws_freeContext, void(), swsContext); }

struct SwsContext* sws_getContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                  enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                  const double* param) {
  ORVANE_FFMPEG(scale, sws_getContext, nullptr, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter,
                dstFilter, param);
}

int sws_scale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[]) {
  ORVANE_FFMPEG(scale, sws_scale, AVERROR(ENOSYS), c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

}  // extern "C"
