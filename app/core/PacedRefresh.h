#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Paces the refreshes of a view that follows the library's index: while a scan runs the
// watcher reports about once a second, and the view is read again at most once every
// interval; the last report of a burst is never lost (a trailing refresh reads it, so the
// view ends with the scan's last change). A change reported outside a scan refreshes at once.
// A refresh asked for while the target is busy (loading) runs when it says it no longer is.
class PacedRefresh : public QObject {
  Q_OBJECT
 public:
  struct Target {
    std::function<void()> refresh;
    std::function<bool()> isBusy;  // empty: never busy
  };

  PacedRefresh(Target target, Clock& clock, Clock::Duration scanInterval, QObject* parent = nullptr);

  void indexChanged(bool scanRunning);
  // Refreshes now (or when the target is no longer busy), whatever the pace.
  void refreshNow();
  // The target's busy spell ended: a refresh held back for it runs now.
  void busyEnded();
  bool hasTrailingRefresh() const { return trailingTicket_ != 0; }

 private:
  QCoro::Task<> refreshLater(quint64 ticket, Clock::Duration wait);
  void refreshWhenIdle();

  Target target_;
  Clock& clock_;
  Clock::Duration scanInterval_;
  std::optional<Clock::TimePoint> lastRefresh_;
  quint64 tickets_ = 0;
  quint64 trailingTicket_ = 0;  // the waiting trailing refresh, 0 when none
  bool waitingForIdle_ = false;
};
