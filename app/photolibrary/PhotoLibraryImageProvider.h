#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Images of assets in the system photo library, for "phasset" thumbnail addresses.
class PhotoLibraryImageProvider {
 public:
  virtual ~PhotoLibraryImageProvider() = default;

  // JPEG bytes of the asset fitted into edge × edge pixels, or nothing. Called off the main
  // thread; may block while the library delivers.
  virtual std::optional<QByteArray> jpegData(const QString& localIdentifier, int edge) = 0;

  // The program's photo library (SystemPhotoLibrary::shared()).
  static PhotoLibraryImageProvider& system();
};
