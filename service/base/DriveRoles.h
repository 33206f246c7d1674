#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// The roles the user gave volumes, by file-system UUID, so a drive keeps its role wherever it
// is mounted next. Kept in "drive_roles.json" in the service's folder, replaced whole on
// every change.
class DriveRoles {
 public:
  struct Saved {
    std::string role;  // "work" or "archive_backup"; an unassigned volume has no entry
    std::string name;
    std::string mountPath;
  };
  using Map = std::map<std::string, Saved>;  // by UUID

  explicit DriveRoles(std::string dataDir);

  static bool isRole(const std::string& word);

  // The saved roles; `error` tells why the file could not be read (then nothing is saved).
  Map load(std::string* error = nullptr) const;
  // Stores the role ("unassigned" removes the entry); false with `error` when it cannot be written.
  bool save(const std::string& uuid, const Saved& saved, std::string& error);

 private:
  std::string path_;
  static std::mutex& mutex();
};

}  // namespace orvane
