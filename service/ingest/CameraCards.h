#pragma once

#include "base/Volumes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The mounted volumes as candidates for a card ingest: the user's volumes of the one volume
// listing, and, where no card can be mounted (tests, a machine without the right to mount),
// every folder in the folder ORVANE_INGEST_CARD_ROOT names, each taken for a mounted card.
struct CameraCard {
  Volume volume;
  bool hasDcim = false;      // a DCIM folder at its root, in any letter case
  bool isCameraCard = false;
  std::int64_t mediaCount = 0;  // media files found within the walk's bounds
};

class CameraCards {
 public:
  static constexpr const char* kCardRootVariable = "ORVANE_INGEST_CARD_ROOT";
  // How long and how far the count of a card's media files may walk.
  static constexpr auto kCountBudget = std::chrono::milliseconds(1500);
  static constexpr std::int64_t kCountEntries = 50000;

  static std::vector<CameraCard> list();
  static CameraCard judge(Volume volume);

  // A camera card: a DCIM folder on a removable volume (or one on USB or an SD slot), or a
  // volume named the way cameras name the cards they format.
  static bool isCameraCard(const Volume& volume, bool hasDcim);
  static bool hasCameraName(const std::string& name);
  static std::optional<std::string> dcimFolder(const std::string& root);
};

}  // namespace orvane
