#include "PhotoLibraryImageProvider.h"

namespace {

class NoPhotoLibrary final : public PhotoLibraryImageProvider {
 public:
  std::optional<QByteArray> jpegData(const QString&, int) override { return std::nullopt; }
};

}  // namespace

PhotoLibraryImageProvider& PhotoLibraryImageProvider::system() {
  static NoPhotoLibrary library;
  return library;
}
