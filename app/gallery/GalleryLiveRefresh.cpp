#include "GalleryLiveRefresh.h"

#include "NativeGalleryStore.h"

GalleryLiveRefresh::GalleryLiveRefresh(NativeGalleryStore& store, Clock& clock, QObject* parent)
    : PacedRefresh({.refresh = [&store] { store.refreshLivePreservingSnapshot(); },
                    .isBusy = [&store] { return store.isLoading(); }},
                   clock, kScanInterval, parent) {
  connect(&store, &NativeGalleryStore::isLoadingChanged, this, &PacedRefresh::busyEnded);
}
