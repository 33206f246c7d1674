#include "NativeTaskCenterStore.h"

NativeTaskCenterStore& NativeTaskCenterStore::shared() {
  static NativeTaskCenterStore* store = new NativeTaskCenterStore;  // lives as long as the process
  return *store;
}

void NativeTaskCenterStore::rememberScan(const QString& mode, const QString& folderPath) {
  lastScanMode_ = mode;
  lastScanFolder_ = folderPath;
  emit lastScanChanged();
}
