#pragma once

#include "history/NativeTaskCenterStore.h"
#include "history/UnifiedTaskItem.h"

#include <optional>

class PortfolioExportStore;
struct ExportStatus;

// The portfolio export as the task center's row "portfolio_export:live": read from the export
// store, stopped with its cancel, run again with the book it last started (the book the task
// center remembers).
namespace PortfolioExportTaskJob {

NativeTaskCenterStore::AppJob make(PortfolioExportStore& store);
// Nothing before the first export. A finished or failed export is offered again only while a
// book is remembered.
std::optional<UnifiedTaskItem> item(const ExportStatus& status, bool bookRemembered);

}  // namespace PortfolioExportTaskJob
