#pragma once

#include "photolib/ImageRequest.h"
#include "photolib/PlatformError.h"

#include <QSize>
#include <QString>

#include <stop_token>

namespace photolib {

struct LibraryState;

// Pictures of assets: renderings of the primary resource (the photo, the still of a live
// photo, the first frame of a video), upright, kept in derivatives/<H>/<UUID>_<edge>.jpg at a
// few fixed edges so that views of slightly different sizes share them.
class AssetImages {
 public:
  static constexpr int kEdges[] = {120, 240, 480, 800, 1200, 1800, 2400, 3600};

  explicit AssetImages(LibraryState& state) : state_(state) {}

  ImageResult request(const QString& localIdentifier, QSize targetSize, const ImageRequestOptions& options,
                      std::stop_token stop) const;
  Result<ImageData> data(const QString& localIdentifier) const;

  // The smallest kept edge at least edge long; the largest for anything longer.
  static int keptEdgeFor(int edge);

 private:
  struct Primary;
  std::optional<Primary> primaryOf(const QString& localIdentifier) const;
  QImage rendering(const Primary& primary, int edge, std::optional<PlatformError>& error) const;

  LibraryState& state_;
};

}  // namespace photolib
