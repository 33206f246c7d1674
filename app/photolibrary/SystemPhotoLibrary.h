#pragma once

#include "photolib/Asset.h"
#include "photolib/AssetResource.h"
#include "photolib/AuthorizationStatus.h"
#include "photolib/ChangeSet.h"
#include "photolib/FetchOptions.h"
#include "photolib/ImageRequest.h"
#include "photolib/PlatformError.h"

#include <QSize>
#include <QStringList>

#include <stop_token>
#include <vector>

#include <qcoro/qcorotask.h>

// The system photo library as the program's stores see it; tests put a fake in its place.
// Everything but requestAuthorization() blocks and is thread-safe: call it off the GUI thread.
// Reads find nothing without access; the program never asks for access except through
// requestAuthorization().
class SystemPhotoLibrary {
 public:
  virtual ~SystemPhotoLibrary() = default;

  virtual photolib::AuthorizationStatus authorizationStatus() const = 0;
  // Asks the user when undecided, on the GUI thread; otherwise the stored answer at once.
  // Never fails: a refusal is a status.
  virtual QCoro::Task<photolib::AuthorizationStatus> requestAuthorization() = 0;

  virtual std::vector<photolib::Asset> fetchAssets(const photolib::FetchOptions& options) const = 0;
  // In the order asked, each once; identifiers that name no visible asset give nothing.
  virtual std::vector<photolib::Asset> fetchAssets(const QStringList& localIdentifiers) const = 0;
  virtual std::vector<photolib::AssetResource> resources(const QString& localIdentifier) const = 0;
  // Every image asset, then every video asset, each once, in the library's order: the walk
  // the photo-library index and the map's location import share.
  std::vector<photolib::Asset> fetchAllMediaAssets() const;
  // Many assets' resources in the order asked, for walks over the whole library.
  virtual std::vector<std::vector<photolib::AssetResource>> resources(const QStringList& localIdentifiers) const {
    std::vector<std::vector<photolib::AssetResource>> all;
    all.reserve(static_cast<size_t>(localIdentifiers.size()));
    for (const QString& id : localIdentifiers) all.push_back(resources(id));
    return all;
  }

  // One change block, all or nothing, durable once it returns; the created assets'
  // identifiers in order. Deleting asks the user first (refused: PHPhotosErrorDomain 3072).
  virtual photolib::Result<QStringList> performChangesAndWait(const photolib::ChangeSet& changes) = 0;

  virtual photolib::ImageResult requestImage(const QString& localIdentifier, QSize targetSize,
                                             const photolib::ImageRequestOptions& options,
                                             std::stop_token stop) const = 0;
  virtual photolib::Result<photolib::ImageData> requestImageData(const QString& localIdentifier) const = 0;

  // The program's library (LocalSystemPhotoLibrary at the default location), made on first use.
  static SystemPhotoLibrary& shared();
};
