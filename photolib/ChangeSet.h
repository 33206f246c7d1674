#pragma once

#include "photolib/Asset.h"
#include "photolib/AssetResource.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace photolib {

// One file that becomes a resource of a new asset. The library keeps a copy; the file itself
// is never moved or changed.
struct ResourceCreation {
  ResourceType type = ResourceType::Photo;
  QString filePath;
  QString originalFilename;  // empty: the file's own name
};

// A new asset: [photo], [video], or [photo, paired video] for a live photo. Date and place
// come from the files unless given here.
struct AssetCreation {
  std::vector<ResourceCreation> resources;
  std::optional<QDateTime> creationDate;
  std::optional<Coordinate> location;
  bool isFavorite = false;
  quint32 mediaSubtypes = 0;  // added to those read from the files (screenshot, panorama)
};

// One change block: applied whole or not at all.
struct ChangeSet {
  std::vector<AssetCreation> creations;
  std::vector<std::pair<QString, std::optional<Coordinate>>> locationChanges;  // nothing clears it
  std::vector<std::pair<QString, bool>> favoriteChanges;
  QStringList deletions;  // to Recently Deleted

  bool isEmpty() const {
    return creations.empty() && locationChanges.empty() && favoriteChanges.empty() && deletions.isEmpty();
  }
};

}  // namespace photolib
