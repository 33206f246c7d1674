#pragma once

#include "WakeEvents.h"

#include <QTimer>

#include <cstdint>

// Reports wake-ups from logind's sleep signal on the system bus. Without a bus it notices a
// suspend by the gap it leaves: the boot-time clock runs on through a suspend, the monotonic
// clock does not.
class WakeMonitor final : public WakeEvents {
  Q_OBJECT
 public:
  explicit WakeMonitor(QObject* parent = nullptr);

  bool usesSystemBus() const { return usesBus_; }
  static WakeMonitor& shared();

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);

 private:
  void checkClockGap();

  bool usesBus_ = false;
  QTimer gapTimer_;
  std::int64_t lastBootMs_ = 0;
  std::int64_t lastMonotonicMs_ = 0;
};
