#include "MediaFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace fixtures {

namespace {

void setGps(Exiv2::ExifData& data, const char* key, const char* refKey, double value, char positive, char negative) {
  const double a = std::fabs(value);
  const int degrees = static_cast<int>(a);
  const int minutes = static_cast<int>((a - degrees) * 60);
  const double seconds = ((a - degrees) * 60 - minutes) * 60;
  Exiv2::URationalValue v;
  v.value_.push_back({static_cast<uint32_t>(degrees), 1});
  v.value_.push_back({static_cast<uint32_t>(minutes), 1});
  v.value_.push_back({static_cast<uint32_t>(std::lround(seconds * 10000)), 10000});
  data[key].setValue(&v);
  data[refKey] = std::string(1, value < 0 ? negative : positive);
}

}  // namespace

QByteArray jpeg(int width, int height, const Exif& exif) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((width * 7 + height) % 360, 160, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);

  auto img = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
  Exiv2::ExifData data;
  if (exif.dateTimeOriginal) data["Exif.Photo.DateTimeOriginal"] = exif.dateTimeOriginal->toStdString();
  if (exif.subSecTimeOriginal) data["Exif.Photo.SubSecTimeOriginal"] = exif.subSecTimeOriginal->toStdString();
  if (exif.model) data["Exif.Image.Model"] = exif.model->toStdString();
  if (exif.lens) data["Exif.Photo.LensModel"] = exif.lens->toStdString();
  if (exif.latitude) setGps(data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", *exif.latitude, 'N', 'S');
  if (exif.longitude) {
    setGps(data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", *exif.longitude, 'E', 'W');
  }
  if (data.empty()) return bytes;
  img->setExifData(data);
  img->writeMetadata();
  auto& out = img->io();
  out.seek(0, Exiv2::BasicIo::beg);
  const auto buf = out.read(static_cast<long>(out.size()));
  return QByteArray(reinterpret_cast<const char*>(buf.pData_), static_cast<int>(buf.size_));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeJpeg(const QString& path, int width, int height, const Exif& exif) {
  return writeFile(path, jpeg(width, height, exif));
}

bool writeVideo(const QString& path, double seconds, int width, int height) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray file = path.toUtf8();
  constexpr int fps = 10;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mov", file.constData()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = codec && stream && enc;
  if (ok) {
    enc->width = width;
    enc->height = height;
    enc->time_base = {1, fps};
    enc->framerate = {fps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = fps;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
  }
  if (ok) {
    stream->time_base = enc->time_base;
    ok = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  if (ok) {
    frame->format = enc->pix_fmt;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    const int frames = std::max(1, static_cast<int>(std::lround(seconds * fps)));
    for (int i = 0; ok && i < frames; ++i) {
      av_frame_make_writable(frame);
      for (int p = 0; p < 3; ++p) {
        const int h = p == 0 ? height : height / 2;
        for (int y = 0; y < h; ++y) std::fill_n(frame->data[p] + y * frame->linesize[p], frame->linesize[p], (i * 9 + p * 60) & 0xff);
      }
      frame->pts = i;
      ok = avcodec_send_frame(enc, frame) >= 0;
      drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace fixtures
