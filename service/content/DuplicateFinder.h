#pragma once

#include "content/BackupPlaces.h"
#include "index/Database.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// Which copies a duplicate search covers and which of them it never offers for cleanup.
struct DuplicatePolicy {
  bool allVolumes = false;             // "all": user volumes too; "local": this computer's own disks
  bool protectExternalBackups = true;  // the copies on user volumes are backups, never offered
  bool photographyOnly = false;        // documents and screenshots left out
  // Where the user keeps deliberate backups: their copies stay as backups, never offered by a
  // cleanup of every group, and never the copy that stays while one outside them exists.
  BackupPlaces backups;

  std::string key() const;
};

// One indexed file of a set of byte-identical files.
struct DuplicateFile {
  std::string path;
  std::string name;
  std::string dir;
  std::int64_t size = 0;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> captureTime;
  std::optional<std::string> cameraModel;
  std::string volume;  // the user volume's name; empty on this computer's own disks
  bool notPhotography = false;
  bool besideRawTwin = false;  // the still of a RAW + still pair
  double mtime = 0;
  std::int64_t indexOrder = 0;  // the index's row id: lower was indexed first

  bool external() const { return !volume.empty(); }
};

// One group under a policy: the copy that stays, backups that stay, and the redundant
// copies, the only ones a cleanup may move on its own. Copies in a backup the user keeps on
// purpose stay too, but may be moved when the user picks them one by one.
struct DuplicateGroup {
  const DuplicateFile* keep = nullptr;
  std::vector<const DuplicateFile*> toDelete;
  std::vector<const DuplicateFile*> protectedBackups;
  std::vector<const DuplicateFile*> keptBackups;
  std::int64_t reclaimBytes = 0;
};

// The groups of one policy at one index revision, in a stable order (most space to free
// first, then by the kept path), so pages neither repeat nor skip a group.
struct DuplicateListing {
  enum class Role { Keep, Redundant, Backup, KeptBackup };
  struct Place {
    std::size_t group;
    Role role;
  };

  std::int64_t revision = 0;
  std::vector<DuplicateGroup> groups;
  std::int64_t reclaimBytes = 0;
  std::int64_t protectedFormatCount = 0;  // RAW + other-format shots, told apart, never offered
  std::int64_t backupOnlyGroups = 0;      // identical copies that are all held as backups
  std::int64_t keptBackupFiles = 0;       // copies in deliberate backups, kept out of a cleanup
  std::unordered_map<std::string, Place> places;
  std::shared_ptr<const void> files;  // keeps the files the groups point to

  std::optional<Place> placeOf(const std::string& path) const;
};

// Finds byte-identical files among the indexed ones: files of one size, then of one head
// digest, then of one full digest, confirmed byte for byte when a digest is new. Digests are
// kept in the index, so a search after a change reads only the files that changed. A search
// runs at most once per index revision and scope; callers that come meanwhile wait for it.
class DuplicateFinder {
 public:
  explicit DuplicateFinder(Database& db);
  ~DuplicateFinder();

  // A fresh finder for the database (one per running server), and the one in use.
  static DuplicateFinder& attach(Database& db);
  static DuplicateFinder& of(Database& db);

  std::shared_ptr<const DuplicateListing> listing(const DuplicatePolicy& policy);
  // Every set of byte-identical files of a scope at the current revision, each in keep order.
  std::shared_ptr<const std::vector<std::vector<DuplicateFile>>> identicalSets(bool allVolumes);
  // Forgets every search: the disk was found to differ from what they saw.
  void invalidate();

  // The order in which copies are chosen to stay, the copy a photographer calls the original
  // first: on this computer's disks, the still of a RAW pair, outside a folder named as a
  // backup, the oldest, the first indexed, the shallowest, the first by path. A listing then
  // puts the first copy outside every backup place first.
  static bool keepsBefore(const DuplicateFile& a, const DuplicateFile& b);

 private:
  struct Analysis;
  std::shared_ptr<const Analysis> analyse(bool allVolumes);

  Database& db_;
  std::mutex mutex_;
  std::map<bool, std::shared_ptr<const Analysis>> analyses_;
  std::map<std::string, std::shared_ptr<const DuplicateListing>> listings_;
};

}  // namespace orvane
