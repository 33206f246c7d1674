#include "Settle.h"

#include "EventLoop.h"

#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>

#include <algorithm>

namespace {

bool idle() {
  const auto replies = ServiceHttp::network().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
  const bool noReplyOnItsWay =
      std::all_of(replies.begin(), replies.end(), [](const QNetworkReply* r) { return r->isFinished(); });
  return noReplyOnItsWay && QThreadPool::globalInstance()->activeThreadCount() == 0 && WorkerPool::allIdle();
}

}  // namespace

bool runUntilIdle(std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  // What is delivered may start more: at rest only when a drain leaves the work idle.
  for (;;) {
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, limit.count() - clock.elapsed()));
    if (!runUntil(idle, left)) return false;
    drainEvents();
    if (idle()) return true;
  }
}
