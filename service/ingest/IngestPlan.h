#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::http {
class Body;
}

namespace orvane {

// What an ingest is asked to do: the body of api/ingest/plan and api/ingest/start.
struct IngestRequest {
  std::string source;
  std::string primary;
  std::string backup;  // empty: no backup
  std::string folderTemplate;  // "flat_ymd", "yyyy_ymd" or "yyyy_mm_ymd"
  bool allowOfflineBackupDegrade = false;

  // Read and checked before anything is touched; a request that cannot be served as sent
  // throws http::Refusal (400) with the reason.
  static IngestRequest read(const http::Body& body);
  nlohmann::json toJson() const;
  static IngestRequest fromJson(const nlohmann::json& j);
  static bool isTemplate(const std::string& word);
};

// One media file of the source and where its capture date puts it.
struct IngestItem {
  std::string source;
  std::string name;
  std::int64_t size = 0;
  std::string date;  // "YYYY-MM-DD"
  bool dateFallback = false;  // no capture time in the file: its modification date
};

// Where each file goes in one destination, and what that costs.
struct DestinationPlan {
  std::vector<std::optional<std::string>> targets;  // per item; none when it is there already
  std::vector<std::string> present;                 // per item: the identical file there, or ""
  std::vector<std::string> folders;                 // per item: its date folder
  std::int64_t needBytes = 0;
  std::int64_t freeBytes = 0;
  std::int64_t skipCount = 0;
  std::int64_t conflictRenameCount = 0;
  std::uint64_t fileSystem = 0;  // of the nearest folder that exists; 0 when unknown
  std::int64_t sharedNeedBytes = 0;  // the other destination's need, when it is on the same disk
  bool spaceOk() const { return needBytes + sharedNeedBytes <= freeBytes; }
};

// The media files of a source, and what of it could not be read (a damaged card).
struct SourceWalk {
  std::vector<IngestItem> items;
  std::vector<std::string> unread;  // files and folders the walk could not read
};

// The plan of an ingest: reads the source, never writes anything.
class IngestPlanner {
 public:
  // The media files under the source (hidden ones left out), in path order; a folder or file
  // that cannot be read is named and the walk goes on.
  static SourceWalk walk(const std::string& source);
  // The date folder of a capture date under a template: "2024-01-08", "2024/2024-01-08" or
  // "2024/01/2024-01-08".
  static std::string dateFolder(const std::string& folderTemplate, const std::string& date);
  // Each file's final path in `target`: a file already there with the same content is
  // skipped; a different file of the same name makes the copy "name (2).ext" (or (3), …),
  // never an overwrite. Names taken earlier in the same plan count as taken.
  static DestinationPlan plan(const std::vector<IngestItem>& items, const std::string& target,
                              const std::string& folderTemplate);
  // Free bytes where `path` would be created: the nearest folder of it that exists.
  static std::int64_t freeBytesFor(const std::string& path);
  // Two destinations on one disk must fit together.
  static void shareDisk(DestinationPlan& primary, DestinationPlan& backup);

  // Whether the backup destination is offline: a folder where user volumes are mounted that
  // no mounted volume holds (whether or not a folder of that name is there).
  static bool backupOffline(const IngestRequest& request);

  static nlohmann::json planJson(const IngestRequest& request);
};

}  // namespace orvane
