#pragma once

#include "ApplePhotoLocationPayload.h"
#include "MapPhotoPoint.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// Why the photo library's locations could not be read.
struct PhotoLibraryIndexError {
  enum class Kind { indexWriteFailed, accessDenied };
  Kind kind = Kind::accessDenied;
  QString message;  // of indexWriteFailed

  QString localizedDescription() const {
    return kind == Kind::accessDenied ? QStringLiteral("没有系统相册访问权限") : message;
  }
};

struct PhotoLibraryLocationResult {
  std::optional<ApplePhotoLocationPayload> payload;
  std::optional<PhotoLibraryIndexError> error;  // set exactly when payload is not
};

// The system photo library as the map uses it: its located photos as map points, and its
// located items as the payload of the location import.
class MapPhotoLibrary {
 public:
  virtual ~MapPhotoLibrary() = default;

  // At most `limit` located photos, newest first; none without read access.
  virtual QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int limit = 20000) = 0;
  // One point per located item; progress gets the number of items read so far, from any
  // thread.
  virtual QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)> progress) = 0;

  // The program's system photo library.
  static MapPhotoLibrary& system();
};
