#include "GalleryLiveRefresh.h"

#include "NativeGalleryStore.h"

#include <QPointer>

GalleryLiveRefresh::GalleryLiveRefresh(NativeGalleryStore& store, Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {
  connect(&store_, &NativeGalleryStore::isLoadingChanged, this, [this] {
    if (waitingForLoad_ && !store_.isLoading()) {
      waitingForLoad_ = false;
      store_.refreshLivePreservingSnapshot();
    }
  });
}

void GalleryLiveRefresh::indexChanged(bool scanRunning) {
  if (!scanRunning) {
    refreshNow();
    return;
  }
  if (trailingTicket_ != 0) return;  // the waiting refresh will read this change too
  const Clock::TimePoint now = clock_.now();
  if (!lastRefresh_ || now - *lastRefresh_ >= kScanInterval) {
    refreshNow();
    return;
  }
  trailingTicket_ = ++tickets_;
  refreshLater(trailingTicket_, std::chrono::duration_cast<Clock::Duration>(kScanInterval - (now - *lastRefresh_)));
}

void GalleryLiveRefresh::refreshNow() {
  trailingTicket_ = 0;
  lastRefresh_ = clock_.now();
  refreshWhenIdle();
}

void GalleryLiveRefresh::refreshWhenIdle() {
  if (store_.isLoading()) {
    waitingForLoad_ = true;
    return;
  }
  store_.refreshLivePreservingSnapshot();
}

QCoro::Task<> GalleryLiveRefresh::refreshLater(quint64 ticket, Clock::Duration wait) {
  QPointer<GalleryLiveRefresh> self(this);
  co_await clock_.sleep(wait);
  if (!self || ticket != trailingTicket_) co_return;
  refreshNow();
}
