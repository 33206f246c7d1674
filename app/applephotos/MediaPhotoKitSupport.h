#pragma once

#include "applephotos/ApplePhotoImportCandidate.h"
#include "applephotos/MediaImportTransactionError.h"

#include "photolib/Asset.h"
#include "photolib/AssetResource.h"
#include "photolib/PlatformError.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class SystemPhotoLibrary;

// The photo-library operations the Photos index and the import engine share: listing every
// asset, the keys an asset is matched with local files by, checking a file before it is
// written, and writing files into the library in one change block that keeps each live
// photo's still and video together.
//
// Everything blocks on the library: call it off the GUI thread. Asking for access is the
// callers' task.
class MediaPhotoKitSupport {
 public:
  using Normalize = std::function<QString(const QString&)>;
  // The created assets' identifiers in candidate order, the refusal of a candidate before
  // anything was written, or the library's own error.
  using ImportResult = std::variant<QStringList, MediaImportTransactionError, photolib::PlatformError>;

  // Every image asset, then every video asset, each once, in the library's order.
  static std::vector<photolib::Asset> fetchAllMediaAssets(const SystemPhotoLibrary& library);

  // "name|width|height" (or the name alone for a video of unknown size) of the asset's
  // resources, in their order, repeats kept.
  static QStringList mediaAssetKeys(const photolib::Asset& asset, const std::vector<photolib::AssetResource>& resources,
                                    const Normalize& normalize);
  static QStringList mediaAssetKeys(const SystemPhotoLibrary& library, const photolib::Asset& asset,
                                    const Normalize& normalize);
  // The normalisation the callers use: white space trimmed, lower case.
  static QString trimmedLowercase(const QString& name);

  // Nothing when the candidate can be written, else the reason.
  static std::optional<QString> preflightCheckMediaCandidate(const ApplePhotoImportCandidate& candidate);

  // Checks every candidate first and refuses the whole list at the first that fails; then
  // writes them all in one change block.
  static ImportResult importMediaCandidatesTransaction(SystemPhotoLibrary& library,
                                                       const std::vector<ApplePhotoImportCandidate>& candidates);
};
