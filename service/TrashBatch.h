#pragma once

#include "ServiceContext.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Asked right before an indexed file is moved: the reason it must stay, or nothing.
using TrashCheck = std::function<std::optional<std::string>(const std::string& indexPath)>;

// Moves indexed files to the desktop Trash as one batch that "api/trash/restore" can undo,
// takes them out of the index and raises the revision; one batch at a time, and never
// beside a restore. Every file gets its own outcome. The answer is the Trash reply:
// trashed_count, trashed_files, failed_files [{path, error}], batch_id, restorable_count.
nlohmann::json trashAsBatch(ServiceContext& context, const std::vector<std::string>& paths,
                            const TrashCheck& check = {});

}  // namespace orvane
