#pragma once

#include "index/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One photo of a shooting folder: a still with its RAW twin (same folder and base name), a
// still alone, or a RAW file alone.
struct CullShot {
  std::string path;     // the main file: the still, or the RAW when there is no still
  std::string rawPath;  // the RAW twin; empty when none
  bool isRaw = false;   // the main file itself is RAW
  std::int64_t fileSize = 0;
  std::int64_t rawSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string camera;
  std::string lens;
  std::string captureTime;  // "yyyy:MM:dd HH:mm:ss" from the file; empty when it carries none
  std::string sortTime;     // the capture time, or the file's modification time (local)
};

// Photos taken together: a burst, or one frame.
struct CullShotGroup {
  std::vector<CullShot> shots;  // in time order
};

// One shooting day of a folder.
struct CullDay {
  std::string date;  // "yyyy-MM-dd"
  std::vector<CullShotGroup> groups;

  std::int64_t photoCount() const;
  std::int64_t rawFileCount() const;
};

struct CullFolder {
  std::vector<CullDay> days;  // oldest first
};

// Reads a shooting folder (and the folders below it) for culling. The photos' size,
// capture time, camera and lens come from the index when it holds the file unchanged, and
// from the indexer's metadata reader otherwise; nothing is written to the index.
//
// Days and groups: the photos are ordered by capture time (or modification time when they
// carry none). A shooting day is a calendar day, except that a photo taken before 05:00
// within three hours of the previous one continues the previous day, so a night shoot stays
// whole. Within a day a new group starts when the gap to the previous photo exceeds 2 s,
// when the camera changes, or when the group already holds 100 photos.
class CullFolderReader {
 public:
  static constexpr double kBurstGapSeconds = 2.0;
  static constexpr std::size_t kMaxGroupSize = 100;
  static constexpr int kNightEndsHour = 5;
  static constexpr double kNightGapSeconds = 3 * 3600.0;

  CullFolderReader(Database& db, std::string serviceDataDir);

  // The folder must be a readable, resolved path.
  CullFolder read(const std::string& folder) const;

  // The part exposed to tests: shots in any order into days and groups.
  static CullFolder arrange(std::vector<CullShot> shots);
  // Seconds since 1970 of a "yyyy:MM:dd HH:mm:ss" wall time (read as UTC); none when malformed.
  static std::optional<double> wallSeconds(const std::string& time);

 private:
  Database& db_;
  std::string dataDir_;
};

}  // namespace orvane
