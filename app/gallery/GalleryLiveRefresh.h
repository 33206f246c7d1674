#pragma once

#include "core/Clock.h"

#include <QObject>

#include <optional>

#include <qcoro/qcorotask.h>

class NativeGalleryStore;

// Paces the gallery's refreshes after index changes so that the grid keeps the user's place:
// while a scan runs the watcher reports about once a second, and the list is read again at
// most once every kScanInterval; the last report of a burst is never lost (a trailing refresh
// reads it, so the list ends with the scan's last change). A change reported outside a scan
// refreshes at once. A refresh asked for while the store is loading runs when that load ends.
class GalleryLiveRefresh : public QObject {
  Q_OBJECT
 public:
  static constexpr Clock::Duration kScanInterval{10'000};

  GalleryLiveRefresh(NativeGalleryStore& store, Clock& clock, QObject* parent = nullptr);

  void indexChanged(bool scanRunning);
  // Refreshes now (or when the running load ends), whatever the pace.
  void refreshNow();
  bool hasTrailingRefresh() const { return trailingTicket_ != 0; }

 private:
  QCoro::Task<> refreshLater(quint64 ticket, Clock::Duration wait);
  void refreshWhenIdle();

  NativeGalleryStore& store_;
  Clock& clock_;
  std::optional<Clock::TimePoint> lastRefresh_;
  quint64 tickets_ = 0;
  quint64 trailingTicket_ = 0;  // the waiting trailing refresh, 0 when none
  bool waitingForLoad_ = false;
};
