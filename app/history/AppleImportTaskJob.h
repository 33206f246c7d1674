#pragma once

#include "history/NativeTaskCenterStore.h"
#include "history/UnifiedTaskItem.h"

#include <optional>

class NativeApplePhotosStore;

// The running (or last) import into the system photo library as the task center's row
// "apple_import:live": read from the gap store's counters, stopped after its current batch,
// its failed files run again.
namespace AppleImportTaskJob {

struct Counters {
  bool isImporting = false;
  bool cancelRequested = false;
  qint64 imported = 0;
  qint64 processed = 0;
  qint64 failed = 0;
  qint64 total = 0;
  QString label;
};

NativeTaskCenterStore::AppJob make(NativeApplePhotosStore& store);
// Nothing before the first import of the session.
std::optional<UnifiedTaskItem> item(const Counters& counters);
// Registers the window's gap store with the shared task center once; a later store replaces it.
void attach(NativeApplePhotosStore& store);

}  // namespace AppleImportTaskJob
