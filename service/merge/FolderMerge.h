#pragma once

#include "content/BackupPlaces.h"
#include "content/ContentHashes.h"
#include "content/DuplicateFinder.h"
#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A source file and where it stands against the target folder.
struct MergeFile {
  std::string path;      // in the source folder
  std::string relative;  // below the source folder; the copy gets the same place below the target
  FileStamp stamp;       // as the plan saw it; a copy refuses a file that changed since
  std::string twin;      // the identical file of the target, when there is one
  std::optional<FileStamp> twinStamp;
};

// What merging a source folder into a target folder would do, read from the disk now: which
// indexed source files the target lacks (by content, wherever they lie in it), which it already
// holds, which could not be read, and what else lies in the source.
struct MergePlan {
  std::string target;
  std::string source;
  std::vector<MergeFile> toCopy;
  std::vector<MergeFile> duplicates;
  std::int64_t copyBytes = 0;
  std::int64_t duplicateBytes = 0;
  std::int64_t unverified = 0;
  std::int64_t unverifiedBytes = 0;
  std::int64_t sourceFiles = 0;            // every entry of the source folder but its folders
  std::vector<std::string> unmanaged;      // relative paths of files outside the index
  std::optional<std::string> trashBlock;   // why the source folder may not go to the Trash
  std::vector<std::pair<std::string, FileStamp>> sourceSnapshot;  // every regular source file
};

// Backup folders and their merge: pairs of folders that share byte-identical photos, the plan
// of merging one into the other, and the verified copy a merge job makes of each file.
class FolderMerge {
 public:
  // Folder pairs sharing at least minShared identical files, most shared first; with
  // protection on, two folders on different drives never pair. The suggested target is never
  // a folder in a backup place while the other is outside them.
  static nlohmann::json backupPairs(Database& db, DuplicateFinder& finder, const BackupPlaces& backups, bool allVolumes,
                                    bool protect, std::int64_t limit, std::int64_t minShared);

  // The two folders of a plan or a merge, refused (http::Refusal) when they are not two
  // separate, existing library folders in the scope.
  static void checkFolders(Connection& db, const std::string& dataDir, const std::string& target,
                           const std::string& source, bool allVolumes);
  static MergePlan plan(Connection& db, const std::string& target, const std::string& source, bool protect);
  static nlohmann::json planJson(Connection& db, const MergePlan& plan);
  // The reply's description of one folder.
  static nlohmann::json folderJson(Connection& db, const std::string& path);

  enum class Copy { Copied, AlreadyThere, Failed };
  // Copies a source file into folder under its name, or under "name (2).ext" … when another
  // file has that name: written to a hidden temporary file, synced, read back and compared by
  // digest with what was read from the source, and only then renamed into place, never over
  // an existing file. A source that differs from `stamp` is refused. On Copied `placed` names
  // the new file; on AlreadyThere the identical file that stood under the name. `placing`, when
  // given, hears each name right before the verified temporary is renamed to it.
  using Placing = std::function<void(const std::string& name, const std::string& temp)>;
  static Copy copyVerified(const MergeFile& file, const std::string& folder, std::string& placed,
                           std::string& error, const Placing& placing = {});

  // Tests only: hears each source path once it has been read through and its copy synced,
  // before the source is checked again and the copy read back. Set while no copy runs.
  using SourceReadHook = std::function<void(const std::string& source)>;
  static void setSourceReadHookForTests(SourceReadHook hook);

  // The hidden name prefix of copies in progress; leftovers of a killed merge are removed.
  static constexpr const char* kTempPrefix = ".orvane-merge-";
  static void removeLeftovers(const std::string& folder);
};

}  // namespace orvane
