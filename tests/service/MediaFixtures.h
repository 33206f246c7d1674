#pragma once

#include "DngWriter.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>

// Photos and videos written on the fly for the scanner and gallery tests.
namespace fixtures {

struct Exif {
  std::optional<QString> dateTimeOriginal;  // "yyyy:MM:dd HH:mm:ss"
  std::optional<QString> model;
  std::optional<QString> lens;
  std::optional<double> latitude;   // negative: south
  std::optional<double> longitude;  // negative: west
  std::optional<QString> subSecTimeOriginal;  // "2" for a fifth of a second
};

// A JPEG of the given size with the given EXIF fields.
QByteArray jpeg(int width, int height, const Exif& exif = {});
// An XMP packet holding a position the way geotagging tools write sidecars ("31,13.8246N").
QByteArray xmpPosition(double latitude, double longitude);
// A JPEG whose position is only in its embedded XMP.
QByteArray jpegWithXmpPosition(int width, int height, const Exif& exif, double latitude, double longitude);
// A JPEG with any EXIF, XMP and IPTC values, by exiv2 key ("Exif.Image.DateTime", "Xmp.xmp.CreateDate", …).
using Tags = std::map<std::string, std::string>;
QByteArray jpegTagged(int width, int height, const Tags& tags);
// jpegTagged's JPEG with an XMP segment of exactly this packet, which the writing process
// never parses.
QByteArray jpegWithXmpPacket(int width, int height, const Tags& tags, const QByteArray& packet);
// A HEIC of the given coded size, turned by its container (EXIF orientation 1, 6 or 8 as
// irot), with the given EXIF values inside; empty when no HEVC encoder is present.
QByteArray heic(int width, int height, int orientation, const Tags& exif);
bool writeFile(const QString& path, const QByteArray& bytes);
bool writeJpeg(const QString& path, int width, int height, const Exif& exif = {});
// Image bombs: a few bytes whose header claims a huge picture. A GIF of one frame and a PNG
// of one IDAT chunk (35 and 70 bytes).
QByteArray gifClaiming(quint16 width, quint16 height);
QByteArray pngClaiming(quint32 width, quint32 height);
// A MOV of about the given length (MPEG-4 video, 10 frames a second).
bool writeVideo(const QString& path, double seconds, int width = 64, int height = 48);


}  // namespace fixtures
