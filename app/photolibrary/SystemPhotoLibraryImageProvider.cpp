#include "SystemPhotoLibraryImageProvider.h"

#include "photolibrary/SystemPhotoLibrary.h"

#include <QBuffer>

std::optional<QByteArray> SystemPhotoLibraryImageProvider::jpegData(const QString& localIdentifier, int edge) {
  if (localIdentifier.isEmpty() || !photolib::isGranted(library_.authorizationStatus())) return std::nullopt;
  photolib::ImageRequestOptions options;
  options.contentMode = photolib::ImageRequestOptions::ContentMode::AspectFit;
  options.deliveryMode = photolib::ImageRequestOptions::DeliveryMode::HighQualityFormat;
  options.resizeMode = photolib::ImageRequestOptions::ResizeMode::Fast;
  options.networkAccessAllowed = true;
  const photolib::ImageResult result = library_.requestImage(localIdentifier, QSize(edge, edge), options, {});
  if (result.image.isNull()) return std::nullopt;
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!result.image.save(&buffer, "JPEG", kJpegQuality)) return std::nullopt;
  return jpeg;
}
