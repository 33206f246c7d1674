/*
 * Renders the poster scene to an image, encodes it as PNG in memory and hands the bytes to a file
 * replacement, so a failed render or encoding never touches the target file.
 */
#include "StudioPosterExport.h"

#include "core/DurableFile.h"

#include <QBuffer>
#include <QImageWriter>

namespace StudioPosterExport {

std::optional<QByteArray> renderPNG(const PosterScene& scene) {
  const QImage image = IllustratedMapPainter::render(scene, kScale);
  if (image.isNull()) return std::nullopt;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // A middle zlib level: half the time of the default for a file about a tenth larger.
  writer.setQuality(kPNGQuality);
  if (!writer.write(image) || data.isEmpty()) return std::nullopt;
  return data;
}

QString proposedFileName(const QString& activePlaceLabel) {
  QString place = activePlaceLabel;
  // A place "A/B:C" becomes "A-B-C", so the label cannot add a folder to the path.
  place.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  if (place.isEmpty()) place = QStringLiteral("旅途");
  return QStringLiteral("Orvane-手绘回忆地图-") + place + QStringLiteral(".png");
}

// The result reads the other way round from renderPNG: none means success.
std::optional<QString> write(const QByteArray& png, const QString& path) {
  return DurableFile::replace(path, png);
}

}  // namespace StudioPosterExport
