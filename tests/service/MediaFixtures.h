#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Photos and videos written on the fly for the scanner and gallery tests.
namespace fixtures {

struct Exif {
  std::optional<QString> dateTimeOriginal;  // "yyyy:MM:dd HH:mm:ss"
  std::optional<QString> model;
  std::optional<QString> lens;
  std::optional<double> latitude;  // negative: south
  std::optional<double> longitude;  // negative: west
  std::optional<QString> subSecTimeOriginal;  // "2" for a fifth of a second
};

// A JPEG of the given size with the given EXIF fields.
QByteArray jpeg(int width, int height, const Exif& exif = {});
bool writeFile(const QString& path, const QByteArray& bytes);
bool writeJpeg(const QString& path, int width, int height, const Exif& exif = {});
// A MOV of about the given length (MPEG-4 video, 10 frames a second).
bool writeVideo(const QString& path, double seconds, int width = 64, int height = 48);

}  // namespace fixtures
