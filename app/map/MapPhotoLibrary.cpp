#include "MapPhotoLibrary.h"

namespace {

class NoPhotoLibrary final : public MapPhotoLibrary {
 public:
  QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int) override { co_return {}; }
  QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)>) override {
    co_return PhotoLibraryLocationResult{std::nullopt, PhotoLibraryIndexError{}};
  }
};

}  // namespace

MapPhotoLibrary& MapPhotoLibrary::system() {
  static NoPhotoLibrary library;
  return library;
}
