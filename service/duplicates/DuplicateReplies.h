#pragma once

#include "content/DuplicateFinder.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

// The wire form of duplicate groups, shared by the duplicates routes and the hand-off.
namespace orvane::duplicates {

// {file_path, file_name, file_size, width?, height?, capture_time?, camera_model?}
nlohmann::json itemJson(const DuplicateFile& file);
// {type, reason, keep, to_delete, protected_backups, kept_backups, keep_folder, delete_folders}
nlohmann::json groupJson(const DuplicateGroup& group);

// The groups that hold any of the paths, all of them on one page (has_more false), with
// their totals and the revision: what a hand-off to the duplicates workspace shows.
nlohmann::json groupsTouching(const DuplicateListing& listing, const std::set<std::string>& paths);

}  // namespace orvane::duplicates
