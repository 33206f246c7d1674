#include "base/DriveRoles.h"

#include "base/JsonText.h"
#include "base/SafeFiles.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace orvane {

namespace {
constexpr off_t kMaxFileBytes = 4 << 20;
}

DriveRoles::DriveRoles(std::string dataDir) : path_(std::move(dataDir) + "/drive_roles.json") {}

std::mutex& DriveRoles::mutex() {
  static std::mutex m;
  return m;
}

bool DriveRoles::isRole(const std::string& word) {
  return word == "unassigned" || word == "work" || word == "archive_backup";
}

DriveRoles::Map DriveRoles::load(std::string* error) const {
  std::lock_guard lock(mutex());
  Map roles;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return roles;
  std::string text;
  std::string why;
  if (!readWholeFile(path_, text, why, kMaxFileBytes)) {
    if (error) *error = "硬盘用途记录无法读取：" + why;
    return roles;
  }
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("volumes") || !j["volumes"].is_object()) {
    if (error) *error = "硬盘用途记录已损坏，已保存的用途暂时不可用。";
    return roles;
  }
  for (const auto& [uuid, entry] : j["volumes"].items()) {
    if (!entry.is_object()) continue;
    const std::string role = entry.value("role", "");
    if (!isRole(role) || role == "unassigned") continue;
    roles[uuid] = {role, entry.value("name", ""), entry.value("mount_path", "")};
  }
  return roles;
}

bool DriveRoles::save(const std::string& uuid, const Saved& saved, std::string& error) {
  // One save at a time, so two saves never both start from the same old file.
  static std::mutex saving;
  std::lock_guard one(saving);
  std::string readError;
  Map roles = load(&readError);
  // A damaged file is never overwritten by a save that would drop what it held.
  if (!readError.empty()) {
    error = readError;
    return false;
  }
  if (saved.role == "unassigned") {
    roles.erase(uuid);
  } else {
    roles[uuid] = saved;
  }
  nlohmann::json volumes = nlohmann::json::object();
  for (const auto& [id, entry] : roles) {
    volumes[id] = {{"role", entry.role}, {"name", entry.name}, {"mount_path", entry.mountPath}};
  }
  std::lock_guard lock(mutex());
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), made);
  return replaceFile(path_, jsonText(nlohmann::json{{"volumes", volumes}}, 2) + "\n", 0600, error);
}

}  // namespace orvane
