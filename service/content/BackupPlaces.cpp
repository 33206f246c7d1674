/*
 * Tells whether a path lies in a backup place by comparing text, without touching the file itself.
 * An instance is a snapshot: now() gathers the remembered folders and the mount points of backup
 * volumes, and later changes to either need a new snapshot. The name test needs no snapshot, so it
 * also works on an empty instance.
 */
#include "content/BackupPlaces.h"

#include "base/DriveRoles.h"
#include "base/PathText.h"
#include "base/Volumes.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace orvane {

BackupPlaces::BackupPlaces(std::vector<std::string> folders) : folders_(std::move(folders)) {
  // Slashes go before sorting, so "/a/" and "/a" become equal neighbours, which is all std::unique
  // can merge.
  for (auto& folder : folders_) folder = withoutTrailingSlashes(folder);
  std::sort(folders_.begin(), folders_.end());
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
}

void BackupPlaces::remember(Database& db, const std::string& folder, const std::string& kind) {
  if (folder.empty()) return;
  db.write([&](Connection& c) {
    // A folder remembered again keeps its first kind and time.
    c.prepare("INSERT INTO backup_places (path, kind, added_at) VALUES (?, ?, ?) ON CONFLICT(path) DO NOTHING")
        .bind(1, withoutTrailingSlashes(folder))
        .bind(2, kind)
        .bind(3, static_cast<double>(std::time(nullptr)))
        .run();
  });
}

BackupPlaces BackupPlaces::now(Connection& db, const std::string& dataDir) {
  std::vector<std::string> folders;
  auto st = db.prepare("SELECT path FROM backup_places");
  while (st.step()) folders.push_back(st.text(0));
  // A role is kept by the volume's UUID: the volume counts wherever it is mounted now.
  DriveRoles::Map roles = DriveRoles(dataDir).load();
  std::erase_if(roles, [](const auto& entry) { return entry.second.role != "archive_backup"; });
  if (!roles.empty()) {
    for (const Volume& volume : Volumes::list()) {
      // A volume without a UUID cannot be matched to a role, so it is left out.
      if (!volume.uuid.empty() && roles.count(volume.uuid)) folders.push_back(volume.mountPath);
    }
  }
  return BackupPlaces(std::move(folders));
}

bool BackupPlaces::holds(const std::string& path) const {
  return namedAsBackup(path) ||
         std::any_of(folders_.begin(), folders_.end(), [&](const std::string& folder) { return isUnder(path, folder); });
}

bool BackupPlaces::namedAsBackup(const std::string& path) {
  static const std::array<std::string_view, 5> kWithin{"备份", "副本", "拷贝", "复制", "backup"};
  static const std::array<std::string_view, 3> kWhole{"bak", "copy", "copies"};
  const std::string lower = lowerAscii(path);
  std::size_t start = 0;
  // Only parts followed by a slash are tested: "/x/Backup/copy.jpg" matches at "backup", while the
  // file name itself is never looked at.
  for (std::size_t slash; (slash = lower.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string_view folder = std::string_view(lower).substr(start, slash - start);
    if (folder.empty()) continue;
    for (const auto word : kWithin) {
      if (folder.find(word) != std::string_view::npos) return true;
    }
    for (const auto word : kWhole) {
      if (folder == word) return true;
    }
  }
  return false;
}

}  // namespace orvane
