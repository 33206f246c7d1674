#include "portfoliobook/PortfolioImageLoader.h"

#include "media/PngChunks.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace PortfolioImageLoader {

QString pixelsOf(const QString& path, const Renditions& renditions) { return renditions.value(path, path); }

bool needsService(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  QImageReader reader(path);
  if (!reader.canRead()) return true;
  // Most RAW files are TIFF inside: a TIFF reader would give their small first image.
  const QString suffix = QFileInfo(path).suffix().toLower();
  return reader.format() == "tiff" && suffix != QLatin1String("tif") && suffix != QLatin1String("tiff");
}

QImage decoded(const QString& path, const std::optional<MMRect>& crop, int targetLongEdgePx, int* wholeLongEdge) {
  // libpng takes what a chunk claims before reading it: a damaged PNG is no picture.
  if (!orvane::PngChunks::fitTheFile(QFile::encodeName(path).toStdString())) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize raw = reader.size();
  const int longEdge = std::max(raw.width(), raw.height());
  if (raw.isValid() && targetLongEdgePx > 0 && longEdge > targetLongEdgePx) {
    // Scaling keeps the long edge whatever the orientation turns, so the stored size serves.
    const double s = static_cast<double>(targetLongEdgePx) / longEdge;
    reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(raw.width() * s))),
                               std::max(1, static_cast<int>(std::lround(raw.height() * s)))));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (wholeLongEdge) *wholeLongEdge = std::max(image.width(), image.height());
  if (!crop) return image;
  const QRect cut(static_cast<int>(std::floor(crop->x * image.width())),
                  static_cast<int>(std::floor(crop->y * image.height())),
                  static_cast<int>(std::lround(crop->width * image.width())),
                  static_cast<int>(std::lround(crop->height * image.height())));
  const QRect inside = cut.intersected(image.rect());
  if (inside.isEmpty()) return image;
  return image.copy(inside);
}

QImage rescaled(const QImage& image, int fromLongEdge, int toLongEdge) {
  if (image.isNull() || fromLongEdge <= 0 || toLongEdge <= 0 || toLongEdge >= fromLongEdge) return image;
  const double s = static_cast<double>(toLongEdge) / fromLongEdge;
  return image.scaled(std::max(1, static_cast<int>(std::lround(image.width() * s))),
                      std::max(1, static_cast<int>(std::lround(image.height() * s))), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

int decodeCap(int sourceW, int sourceH, const MMRect& target, int dpi, int hardCap) {
  const double needW = target.width / 25.4 * dpi;
  const double needH = target.height / 25.4 * dpi;
  const double s = std::max(needW / std::max(sourceW, 1), needH / std::max(sourceH, 1));
  return static_cast<int>(std::ceil(std::min(s * std::max(sourceW, sourceH), static_cast<double>(hardCap))));
}

int targetLongEdge(double lengthMM, int dpi, int cap) {
  return static_cast<int>(std::ceil(std::min(lengthMM / 25.4 * dpi, static_cast<double>(cap))));
}

QByteArray jpegData(const QImage& image, double quality) {
  if (image.isNull()) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
  const QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  if (!writer.write(rgb)) return {};
  return data;
}

QByteArray checkedJpeg(const QImage& image, double quality) {
  QByteArray data = jpegData(image, quality);
  if (data.isEmpty()) return {};
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  if (!reader.canRead() || reader.size() != image.size()) return {};
  buffer.close();
  return data;
}

QImage fromJpeg(const QByteArray& data) { return QImage::fromData(data, "JPEG"); }

}  // namespace PortfolioImageLoader
