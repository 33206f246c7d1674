#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

struct CullPhoto;
struct CullSession;

// Reads a session photo's original straight from disk, when the app may: the service and the
// app share the machine, so a JPEG need not travel through the service and be encoded again.
// Only a JPEG whose real path lies inside the session's real folder is read here; anything
// else (RAW files, other formats, links leading out of the folder) goes through the service,
// which develops it and applies its own checks.
//
// A JPEG decodes a clipped part much faster than the whole (the library skips the rows above
// and the columns beside it), so the part on screen at 1:1 comes first and the whole after.
// Every function but localFile() does file work: call them off the main thread.
class CullOriginalReader {
 public:
  struct Region {
    QImage image;  // upright, as the photo is shown
    QRect rect;    // where it lies in the upright picture; empty when the read failed
  };

  // The file to read for `photo` of `session`, or none when the service must deliver it.
  static std::optional<QString> localFile(const CullSession& session, const CullPhoto& photo);
  // The upright pixel size of a JPEG, read from its header; none for anything else.
  static std::optional<QSize> jpegSize(const QString& file);
  // The centred part of the upright picture (of size `picture`), at most `wanted` in size.
  static Region centre(const QString& file, const QSize& picture, const QSize& wanted);
  // The whole upright picture; null when it cannot be decoded.
  static QImage whole(const QString& file);
  // The centred part of `picture` at most `wanted` in size, its margins equal on both sides,
  // so it maps onto the stored picture's centre however the photo is turned or mirrored.
  static QRect centredRect(const QSize& picture, const QSize& wanted);
};
