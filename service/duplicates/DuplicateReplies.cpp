#include "duplicates/DuplicateReplies.h"

namespace orvane::duplicates {

namespace {

constexpr double kBytesPerMb = 1048576.0;

template <class T>
void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

}  // namespace

nlohmann::json itemJson(const DuplicateFile& file) {
  nlohmann::json item{{"file_path", file.path}, {"file_name", file.name}, {"file_size", file.size}};
  put(item, "width", file.width);
  put(item, "height", file.height);
  put(item, "capture_time", file.captureTime);
  put(item, "camera_model", file.cameraModel);
  return item;
}

nlohmann::json groupJson(const DuplicateGroup& group) {
  nlohmann::json toDelete = nlohmann::json::array();
  nlohmann::json folders = nlohmann::json::array();
  std::set<std::string> seen;
  for (const auto* f : group.toDelete) {
    toDelete.push_back(itemJson(*f));
    if (seen.insert(f->dir).second) folders.push_back(f->dir);
  }
  nlohmann::json backups = nlohmann::json::array();
  for (const auto* f : group.protectedBackups) backups.push_back(itemJson(*f));
  nlohmann::json kept = nlohmann::json::array();
  for (const auto* f : group.keptBackups) kept.push_back(itemJson(*f));
  return {{"type", "exact"},
          {"reason", "字节完全相同"},
          {"keep", itemJson(*group.keep)},
          {"to_delete", std::move(toDelete)},
          {"protected_backups", std::move(backups)},
          {"kept_backups", std::move(kept)},
          {"keep_folder", group.keep->dir},
          {"delete_folders", std::move(folders)}};
}

nlohmann::json groupsTouching(const DuplicateListing& listing, const std::set<std::string>& paths) {
  std::set<std::size_t> indexes;
  for (const auto& path : paths) {
    if (const auto place = listing.placeOf(path)) indexes.insert(place->group);
  }
  nlohmann::json groups = nlohmann::json::array();
  std::int64_t reclaim = 0;
  for (const std::size_t i : indexes) {
    groups.push_back(groupJson(listing.groups[i]));
    reclaim += listing.groups[i].reclaimBytes;
  }
  return {{"exact_duplicates", std::move(groups)},
          {"reclaimable_mb", static_cast<double>(reclaim) / kBytesPerMb},
          {"total_exact_groups", static_cast<std::int64_t>(indexes.size())},
          {"has_more", false},
          {"db_revision", listing.revision}};
}

}  // namespace orvane::duplicates
