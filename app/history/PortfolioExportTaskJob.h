#pragma once

#include "history/NativeTaskCenterStore.h"
#include "history/UnifiedTaskItem.h"

#include <optional>

class PortfolioExportStore;
struct ExportStatus;

// The portfolio export as a row of the task center: read from the export store, stopped with
// its cancel, run again with the book form it last started.
namespace PortfolioExportTaskJob {

NativeTaskCenterStore::AppJob make(PortfolioExportStore& store);
// Nothing before the first export.
std::optional<UnifiedTaskItem> item(const ExportStatus& status);

}  // namespace PortfolioExportTaskJob
