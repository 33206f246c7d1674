#pragma once

#include <QByteArray>
#include <QImage>

// Decodes thumbnail bytes completely, bounded in size, always upright: the stored EXIF
// orientation is applied whichever way the image is read.
class ThumbnailDecoder {
 public:
  // An image that fits maxPixelSize is decoded as it is; a larger one is scaled while it is
  // read so that its longer edge is maxPixelSize. A null image when the bytes do not decode.
  static QImage decode(const QByteArray& bytes, int maxPixelSize);
};
