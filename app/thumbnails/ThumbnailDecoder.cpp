#include "ThumbnailDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

QImage read(const QByteArray& bytes, QSize scaledSize) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (scaledSize.isValid()) reader.setScaledSize(scaledSize);
  return reader.read();
}

QSize storedSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer).size();
}

}  // namespace

QImage ThumbnailDecoder::decode(const QByteArray& bytes, int maxPixelSize) {
  const QSize size = storedSize(bytes);
  if (size.isValid() && std::max(size.width(), size.height()) > maxPixelSize) {
    // The reader scales before it turns, so fitting the stored size fits the turned one too.
    const double scale = double(maxPixelSize) / std::max(size.width(), size.height());
    const QSize fitted(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
    const QImage scaled = read(bytes, fitted);
    if (!scaled.isNull()) return scaled;
  }
  return read(bytes, {});
}
