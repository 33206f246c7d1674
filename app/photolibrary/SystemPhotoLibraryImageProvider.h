#pragma once

#include "photolibrary/PhotoLibraryImageProvider.h"

class SystemPhotoLibrary;

// "phasset" thumbnails from a system photo library: the asset's picture fitted into
// edge × edge, as JPEG. Never asks for access; without it, nothing.
class SystemPhotoLibraryImageProvider final : public PhotoLibraryImageProvider {
 public:
  static constexpr int kJpegQuality = 86;

  explicit SystemPhotoLibraryImageProvider(SystemPhotoLibrary& library) : library_(library) {}

  std::optional<QByteArray> jpegData(const QString& localIdentifier, int edge) override;

 private:
  SystemPhotoLibrary& library_;
};
