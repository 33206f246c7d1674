#pragma once

#include "MapPhotoLibrary.h"

class SystemPhotoLibrary;

// The map's view of the system photo library: its located stills as map points
// ("phasset://" paths) and its located items as the location import's payload. Asks for
// access when the user has not decided yet; reads the library on a worker thread.
class SystemMapPhotoLibrary final : public MapPhotoLibrary {
 public:
  explicit SystemMapPhotoLibrary(SystemPhotoLibrary& library) : library_(library) {}

  QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int limit = 20000) override;
  QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)> progress) override;

 private:
  QCoro::Task<bool> mayRead();

  SystemPhotoLibrary& library_;
};
