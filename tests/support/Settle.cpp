/*
 * Tells when background work is over by watching network replies, the global thread pool and the
 * program's worker pools. A gtest listener notes at the start of each test which replies are still
 * unfinished, and idle() disregards those. runUntilIdle() alternates between waiting for idle and
 * draining events until a drain leaves nothing running.
 */
#include "Settle.h"

#include "EventLoop.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QList<QNetworkReply*> unfinishedReplies() {
  QList<QNetworkReply*> out;
  for (QNetworkReply* r : ServiceHttp::network().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
    if (!r->isFinished()) out.append(r);
  }
  return out;
}

// Requests an earlier test left on their way (to a fake long gone, until their time-out) are
// none of this test's work.
QList<QPointer<QNetworkReply>>& inherited() {
  // A QPointer turns null when its reply is destroyed, so a new reply at the same address is not
  // mistaken for an inherited one.
  static QList<QPointer<QNetworkReply>> replies;
  return replies;
}

class InheritedReplies : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    inherited().clear();
    for (QNetworkReply* r : unfinishedReplies()) inherited().append(r);
  }
};

// Initialised before main() runs, so the listener is in place for the first test; gtest takes
// ownership of it.
const bool listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new InheritedReplies);
  return true;
}();

bool idle() {
  const QList<QNetworkReply*> replies = unfinishedReplies();
  const bool noReplyOnItsWay = std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) {
    return std::any_of(inherited().begin(), inherited().end(), [r](const QPointer<QNetworkReply>& old) { return old == r; });
  });
  return noReplyOnItsWay && QThreadPool::globalInstance()->activeThreadCount() == 0 && WorkerPool::allIdle();
}

}  // namespace

bool runUntilIdle(std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  // What is delivered may start more: at rest only when a drain leaves the work idle.
  for (;;) {
    // One limit covers all rounds: with 10 s allowed and 4 s spent, the next wait gets 6 s, and
    // never less than zero.
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, limit.count() - clock.elapsed()));
    if (!runUntil(idle, left)) return false;
    drainEvents();
    if (idle()) return true;
  }
}

void clearColdCache(const QString& module) {
  runUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
  QDir(module.isEmpty() ? Paths::coldCacheDir() : Paths::coldCacheDir() + QLatin1Char('/') + module).removeRecursively();
}
