/*
 * Builds the media that tests need in memory or on disk: JPEGs with chosen EXIF, XMP and IPTC, GIF
 * and PNG files that claim any size, HEIC images and short MOV videos. The JPEG variants all start
 * from jpeg(), which encodes a plain picture with Qt; Exiv2 then adds the metadata and written()
 * reads the finished bytes back. The GIF and PNG are put together byte by byte, while libheif and
 * FFmpeg encode the other two. Failures come back as an empty array from heic() and as false from
 * the file writers.
 */
#include "MediaFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <libheif/heif.h>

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

// "31,13.8246N": degrees, decimal minutes and the reference letter.
std::string xmpCoordinate(double value, char positive, char negative) {
  const double a = std::fabs(value);
  const int degrees = static_cast<int>(a);
  // For latitude -33.8568 the fraction 0.8568 times 60 is 51.408, which gives "33,51.408000S". The
  // letter carries the sign, so the degrees are taken from the absolute value.
  return QString::asprintf("%d,%.6f%c", degrees, (a - degrees) * 60, value < 0 ? negative : positive).toStdString();
}

// Highest byte first, as PNG stores its numbers: 300 is 0x0000012C and is written as 00 00 01 2C.
void appendBigEndian(QByteArray& out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xff));
}

// The CRC-32 that PNG uses, worked bit by bit from the low end. The usual check text "123456789"
// gives 0xCBF43926.
quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char c : bytes) {
    // Without the cast a byte of 0x80 or more could be sign-extended and disturb the upper 24
    // bits.
    crc ^= static_cast<quint8>(c);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when that bit is set.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. IHDR's 13 bytes
// therefore give a length of 13 and a CRC over 17 bytes.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
  appendBigEndian(png, static_cast<quint32>(data.size()));
  const QByteArray typed = QByteArray(type) + data;
  png += typed;
  appendBigEndian(png, crc32(typed));
}

// The image's file after its metadata is written.
QByteArray written(Exiv2::Image& img) {
  // The image was opened over memory, so this changes Exiv2's own buffer and not the array the
  // caller passed in. The new file has to be read back from its start.
  img.writeMetadata();
  auto& out = img.io();
  out.seek(0, Exiv2::BasicIo::beg);
  const auto buf = out.read(static_cast<long>(out.size()));
  // This constructor makes a copy, which is needed because buf frees its memory on return.
  return QByteArray(reinterpret_cast<const char*>(buf.pData_), static_cast<int>(buf.size_));
}

}  // namespace

// A bare XMP packet, without a picture around it. The escaped bytes in its first line are the
// UTF-8 byte order mark. XMP needs no reference tag, as the letter is part of each value.
QByteArray xmpPosition(double latitude, double longitude) {
  return QByteArray("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "  <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
                    "    exif:GPSLatitude=\"") +
         QByteArray::fromStdString(xmpCoordinate(latitude, 'N', 'S')) + "\"\n    exif:GPSLongitude=\"" +
         QByteArray::fromStdString(xmpCoordinate(longitude, 'E', 'W')) +
         "\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
}

QByteArray jpegWithXmpPosition(int width, int height, const Exif& exif, double latitude, double longitude) {
  const QByteArray bytes = jpeg(width, height, exif);
  auto img = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
  // Exiv2 writes out the metadata that the image object holds. Unless the EXIF from jpeg() is
  // loaded first, writing would drop it, and the file could not carry an EXIF and an XMP position
  // side by side.
  img->readMetadata();
  Exiv2::XmpData xmp;
  xmp["Xmp.exif.GPSLatitude"] = xmpCoordinate(latitude, 'N', 'S');
  xmp["Xmp.exif.GPSLongitude"] = xmpCoordinate(longitude, 'E', 'W');
  img->setXmpData(xmp);
  return written(*img);
}

// The claimed size stands in both the screen and the frame descriptor, while the pixel data stays
// a few bytes long whatever the size. GIF stores the low byte first: 40000 is 0x9C40 and is
// written as 40 9C.
QByteArray gifClaiming(quint16 width, quint16 height) {
  const char w[2] = {static_cast<char>(width & 0xff), static_cast<char>(width >> 8)};
  const char h[2] = {static_cast<char>(height & 0xff), static_cast<char>(height >> 8)};
  QByteArray gif("GIF89a");
  // Lengths are given explicitly here and below, since a plain C string would end at the first
  // zero byte.
  gif.append(w, 2).append(h, 2).append("\x80\x00\x00", 3);  // a global table of two colours
  gif.append("\x00\x00\x00\xff\xff\xff", 6);
  // The frame starts at the top left corner; its closing zero byte means no colour table of its
  // own and no interlacing.
  gif.append("\x2c\x00\x00\x00\x00", 5).append(w, 2).append(h, 2).append('\0');
  gif.append("\x02\x02\x4c\x01\x00", 5);  // a few codes of pixel data, then the end of the frame
  gif.append(';');
  return gif;
}

// Only the header knows the claimed size; the pixel data is the same few bytes for every call. The
// checksums are real, so a reader that verifies them still gets as far as the claimed width and
// height.
QByteArray pngClaiming(quint32 width, quint32 height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  appendChunk(png, "IHDR", header);
  // zlib: a little of one long run of zeros.
  appendChunk(png, "IDAT", QByteArray("\x78\x9c\xed\xc1\x01\x0d\x00\x00\x00\xc2\xa0\xf7\x4f", 13));
  appendChunk(png, "IEND", {});
  return png;
}

QByteArray jpeg(int width, int height, const Exif& exif) {
  QImage image(width, height, QImage::Format_RGB32);
  // The hue follows from the size, so a given size always has the same colour and different sizes
  // mostly differ: 300 x 200 gives 2300 % 360 = 140.
  image.fill(QColor::fromHsv((width * 7 + height) % 360, 160, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);

  // Exiv2 reads the array in place, so `bytes` must live until written() has made its result.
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
  // With no field set, Qt's bytes are returned as they are and no EXIF block is added.
  if (data.empty()) return bytes;
  img->setExifData(data);
  return written(*img);
}

QByteArray jpegTagged(int width, int height, const Tags& tags) {
  const QByteArray bytes = jpeg(width, height);
  auto img = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  // The key's prefix picks the block, and whatever is neither "Exif." nor "Xmp." goes to IPTC.
  // Exiv2 throws on a key it cannot parse.
  for (const auto& [key, value] : tags) {
    if (key.rfind("Exif.", 0) == 0) {
      exif[key] = value;
    } else if (key.rfind("Xmp.", 0) == 0) {
      xmp[key] = value;
    } else {
      iptc[key] = value;
    }
  }
  img->setExifData(exif);
  img->setXmpData(xmp);
  img->setIptcData(iptc);
  return written(*img);
}

QByteArray jpegWithXmpPacket(int width, int height, const Tags& tags, const QByteArray& packet) {
  const QByteArray bytes = jpegTagged(width, height, tags);
  // The 29 bytes are the 28 characters of the XMP identifier and its closing zero, which must
  // stand between it and the packet.
  const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
  // A JPEG segment's length includes its own two bytes: a packet of 100 bytes makes a payload of
  // 129 and a length of 131, written as 00 83. The field has 16 bits, so a packet may be at most
  // 65504 bytes long.
  const int length = static_cast<int>(payload.size()) + 2;
  QByteArray segment("\xff\xe1", 2);
  segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff)).append(payload);
  // The segment goes in directly after the two-byte start marker, ahead of those Exiv2 wrote.
  // Inserted by hand, the packet keeps its exact bytes, even where an XMP parser would reject or
  // rewrite them.
  return bytes.left(2) + segment + bytes.mid(2);
}

namespace {
// The write callback for libheif; userdata is the QByteArray that heic() hands to
// heif_context_write.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
  static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}
}  // namespace

// An empty result means that libheif has no HEVC encoder or that a step before writing failed, so
// callers must check for it before they use the bytes.
QByteArray heic(int width, int height, int orientation, const Tags& exifTags) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) return {};
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  QByteArray out;
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  // The chain stops at the first failure and leaves the later pointers null, which the releases at
  // the end test for.
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
      heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
          heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok) {
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are `stride` bytes apart, which may be more than the three bytes per pixel filled here.
    // The grey runs from 120 to 169 and starts again every 50 rows.
    for (int y = 0; y < height; ++y) std::memset(pixels + y * stride, 120 + y % 50, static_cast<size_t>(width) * 3);
    if (heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok) {
      Exiv2::ExifData exif;
      for (const auto& [key, value] : exifTags) exif[key] = value;
      Exiv2::Blob blob;
      // EXIF is attached through the handle, which exists only once the picture is encoded, and
      // before the context is written out.
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
      // libheif puts the offset of the TIFF header in front.
      heif_context_add_exif_metadata(context, handle, blob.data(), static_cast<int>(blob.size()));
      heif_writer writer{1, appendBytes};
      heif_context_write(context, &writer, &out);
    }
  }
  if (handle) heif_image_handle_release(handle);
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_encoding_options_free(options);
  heif_context_free(context);
  return out;
}

// Creates missing folders and replaces an existing file. It is true only when all bytes were
// accepted.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeJpeg(const QString& path, int width, int height, const Exif& exif) {
  return writeFile(path, jpeg(width, height, exif));
}

// Encodes MPEG-4 frames at 10 per second into a MOV file, with no sound track. After a failure it
// still runs through to the clean-up, and a partial file may be left on disk.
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
    // Containers such as MOV keep the codec's headers once, in the file header. The encoder must
    // know this before it is opened.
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
      // avformat_write_header may replace the stream's time base, so packet times counted in
      // tenths of a second are converted to whatever it chose.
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
    // 2.0 seconds make 20 frames, and a duration of zero still gives one.
    const int frames = std::max(1, static_cast<int>(std::lround(seconds * fps)));
    for (int i = 0; ok && i < frames; ++i) {
      // The encoder may still hold the buffer of the previous frame; this makes a private copy
      // when needed, so the fill below cannot alter a frame already sent.
      av_frame_make_writable(frame);
      for (int p = 0; p < 3; ++p) {
        // In YUV420P the two colour planes have half the height of the brightness plane. Each
        // frame adds 9 to all values, so frame 1 is filled with 9, 69 and 129, and successive
        // frames differ.
        const int h = p == 0 ? height : height / 2;
        for (int y = 0; y < h; ++y)
          std::fill_n(frame->data[p] + y * frame->linesize[p], frame->linesize[p], (i * 9 + p * 60) & 0xff);
      }
      frame->pts = i;
      ok = avcodec_send_frame(enc, frame) >= 0;
      drain();
    }
    // A null frame ends the input and makes the encoder give up the packets it has kept back. They
    // must be written before the trailer, which completes the MOV's index.
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  // The file is closed while the format context still exists, because that context holds the
  // pointer to it.
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace fixtures
