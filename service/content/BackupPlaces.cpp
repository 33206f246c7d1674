#include "content/BackupPlaces.h"

#include "base/DriveRoles.h"
#include "base/PathText.h"
#include "base/Volumes.h"

#include <algorithm>
#include <ctime>

namespace orvane {

void BackupPlaces::remember(Database& db, const std::string& folder, const std::string& kind) {
  if (folder.empty()) return;
  db.write([&](Connection& c) {
    c.prepare("INSERT INTO backup_places (path, kind, added_at) VALUES (?, ?, ?) ON CONFLICT(path) DO NOTHING")
        .bind(1, withoutTrailingSlashes(folder))
        .bind(2, kind)
        .bind(3, static_cast<double>(std::time(nullptr)))
        .run();
  });
}

std::vector<std::string> BackupPlaces::folders(Connection& db, const std::string& dataDir) {
  std::vector<std::string> folders;
  auto st = db.prepare("SELECT path FROM backup_places");
  while (st.step()) folders.push_back(st.text(0));
  // A role is kept by the volume's UUID: the volume counts wherever it is mounted now.
  DriveRoles::Map roles = DriveRoles(dataDir).load();
  std::erase_if(roles, [](const auto& entry) { return entry.second.role != "archive_backup"; });
  if (!roles.empty()) {
    for (const Volume& volume : Volumes::list()) {
      if (!volume.uuid.empty() && roles.count(volume.uuid)) folders.push_back(volume.mountPath);
    }
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

}  // namespace orvane
