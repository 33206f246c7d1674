#include "SystemPhotoLibrary.h"

#include <QSet>

std::vector<photolib::Asset> SystemPhotoLibrary::fetchAllMediaAssets() const {
  std::vector<photolib::Asset> all;
  QSet<QString> seen;
  for (const photolib::MediaType type : {photolib::MediaType::Image, photolib::MediaType::Video}) {
    photolib::FetchOptions options;
    options.mediaType = type;
    for (photolib::Asset& asset : fetchAssets(options)) {
      if (seen.contains(asset.localIdentifier)) continue;
      seen.insert(asset.localIdentifier);
      all.push_back(std::move(asset));
    }
  }
  return all;
}
