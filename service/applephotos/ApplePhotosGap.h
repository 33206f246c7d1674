#pragma once

#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// The local photos missing from the system photo library. The library itself is never read:
// the application writes its index file (apple_photos_index.json in its data folder: the
// keys "name|width|height" of every library asset) and patches it after every imported
// batch; a local file whose key is there is in the library. A still's key, and the size its
// item reports, is the size its file stores (before its orientation turns it), as the
// library keeps it.
class ApplePhotosGap {
 public:
  // The index file's place: $ORVANE_APPLE_PHOTOS_INDEX, else the application's data folder.
  static std::string defaultIndexPath();

  // The service's one comparison, shared by its routes and the hand-off.
  static ApplePhotosGap& shared();

  // Without a path the default one, looked up at every refresh.
  explicit ApplePhotosGap(std::string indexPath = {});

  struct Summary {
    bool ready = false;  // the index file is there and readable
    std::int64_t assetCount = 0;
    std::string generatedAt;
    std::int64_t localCount = 0;
    std::int64_t missingCount = 0;
    std::int64_t missingRawCount = 0;
    std::int64_t skippedLibrary = 0;
  };

  // The comparison as it stands; made again when the index file or the database changed,
  // or when refresh is asked for.
  Summary summary(Connection& db, bool refresh = false);
  // One page of the missing photos, in a stable order, as reply items.
  nlohmann::json page(Connection& db, std::int64_t limit, std::int64_t offset, bool refresh, Summary& summary);

  // Where handed paths stand: missing (a reply item each), in the library, or not compared
  // (a live photo's video, which goes with its still).
  enum class Standing { NotReady, Missing, InLibrary, NotCompared };
  std::vector<Standing> standings(Connection& db, const std::vector<std::string>& paths);
  // Reply items of missing paths, in the order given; other paths give nothing.
  nlohmann::json items(const std::vector<std::string>& paths);

 private:
  struct Missing {
    std::string path, name;
    std::optional<std::int64_t> size, width, height;
    bool raw = false;
    std::optional<std::string> captureTime, captureMonth, cameraModel, volume, mediaType, contentIdentifier, pairPath;
    std::optional<double> mtime, duration;
  };
  struct Stamp {
    std::int64_t mtimeNs = -1;
    std::int64_t size = -1;
    std::int64_t dbRevision = -1;
    std::string path;
    bool operator==(const Stamp&) const = default;
  };

  void refreshLocked(Connection& db, bool force);
  nlohmann::json itemJson(std::size_t index) const;
  bool readIndexLocked(const std::string& path);

  std::string indexPath_;
  std::mutex mutex_;
  Stamp stamp_;
  bool ready_ = false;
  std::int64_t assetCount_ = 0;
  std::string generatedAt_;
  std::unordered_set<std::string> keys_;
  std::vector<Missing> missing_;
  std::unordered_map<std::string, std::size_t> missingAt_;  // path → index in missing_
  std::unordered_set<std::string> compared_;
  std::int64_t localCount_ = 0;
  std::int64_t missingRaw_ = 0;
  std::int64_t skippedLibrary_ = 0;
};

}  // namespace orvane
