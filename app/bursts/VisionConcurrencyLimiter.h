#pragma once

#include <QFuture>
#include <QPromise>

#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

// At most `maxConcurrent` holders at once; the others wait in arrival order, and a released
// slot passes straight to the first of them. Main thread only.
class VisionConcurrencyLimiter {
 public:
  explicit VisionConcurrencyLimiter(int maxConcurrent = 2) : maxConcurrent_(maxConcurrent) {}

  QCoro::Task<> acquire();
  void release();

  int running() const { return running_; }
  int waiting() const { return int(waiters_.size()); }

 private:
  int maxConcurrent_;
  int running_ = 0;
  std::deque<std::shared_ptr<QPromise<void>>> waiters_;
};
