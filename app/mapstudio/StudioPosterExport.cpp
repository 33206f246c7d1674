#include "StudioPosterExport.h"

#include "platform/FileManager.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>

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
  place.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  if (place.isEmpty()) place = QStringLiteral("旅途");
  return QStringLiteral("Orvane-手绘回忆地图-") + place + QStringLiteral(".png");
}

std::optional<QString> write(const QByteArray& png, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(png) != png.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

void reveal(const QString& path) { FileManager::reveal({path}); }

}  // namespace StudioPosterExport
