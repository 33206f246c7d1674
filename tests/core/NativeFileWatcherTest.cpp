#include "WatcherTestFixture.h"

#include <QProcess>

using namespace std::chrono_literals;

namespace {

using NativeFileWatcherTest = WatcherFixture;

TEST_F(NativeFileWatcherTest, StartWatchesExistingRootsInOrderAndReconciles) {
  const QString b = tmp.path() + "/b", a = tmp.path() + "/a";
  QDir().mkpath(a);
  QDir().mkpath(b);
  setRoots({b, tmp.path() + "/missing", a}, 41);
  watcher->start(service.baseUrl());
  ASSERT_TRUE(runUntil([&] { return !source.created.isEmpty(); }));
  EXPECT_EQ(source.created.first(), (QStringList{a, b}));
  EXPECT_EQ(source.latency, 750ms);
  ASSERT_TRUE(waitFor("POST", "api/watcher/reconcile", 1));
  EXPECT_EQ(body("POST", "api/watcher/reconcile", 0), (QJsonObject{{"reason", "startup"}}));
  EXPECT_EQ(watcher->lastKnownRevision(), 41);

  // The revision is seeded once; a later roots reply does not move it.
  setRoots({a, b}, 57);
  watcher->reloadRootsAndReconcile(QStringList{"/media/u/CARD", "/media/u/CARD2"}, "drive_scan");
  ASSERT_TRUE(waitFor("POST", "api/watcher/reconcile", 2));
  EXPECT_EQ(body("POST", "api/watcher/reconcile", 1),
            (QJsonObject{{"reason", "drive_scan"}, {"scope_paths", QJsonArray{"/media/u/CARD", "/media/u/CARD2"}}}));
  EXPECT_EQ(watcher->lastKnownRevision(), 41);
  // The same list keeps the running stream.
  EXPECT_EQ(source.created.size(), 1);

  // A failed roots request leaves the stream alone; the reconcile goes out all the same.
  service.on("GET", "api/watcher/roots", {500, "{}"});
  watcher->reloadRootsAndReconcile(QStringList{});
  ASSERT_TRUE(waitFor("POST", "api/watcher/reconcile", 3));
  EXPECT_EQ(body("POST", "api/watcher/reconcile", 2), (QJsonObject{{"reason", "scan_complete"}}));
  EXPECT_EQ(source.created.size(), 1);
  EXPECT_FALSE(source.current.isNull());
}

TEST_F(NativeFileWatcherTest, SecondStartOnlyForANewAddress) {
  watcher->registerRoot(root, "custom");  // before start: lost
  startAndSettle();
  watcher->start(service.baseUrl());
  service.awaitAskedSoFar();
  EXPECT_EQ(count("GET", "api/watcher/roots"), 0);
  EXPECT_EQ(count("POST", "api/watcher/roots/register"), 0);

  FakeService other;
  other.on("GET", "api/watcher/roots", {200, R"({"roots":[]})"});
  other.on("POST", "api/watcher/reconcile", {});
  other.on("GET", "api/watcher/status", status(0, 0, false));
  const auto reasons = [&] {
    QStringList list;
    for (const auto& r : other.requests("POST", "api/watcher/reconcile")) {
      list << QJsonDocument::fromJson(r.body)["reason"].toString();
    }
    return list;
  };
  watcher->start(other.baseUrl());
  ASSERT_TRUE(runUntil([&] { return reasons().size() == 1; }));
  EXPECT_EQ(reasons(), QStringList{"startup"});
  // An empty list stops watching.
  ASSERT_TRUE(runUntil([&] { return source.current.isNull(); }));
  ASSERT_TRUE(runUntil([&] { return watcher->isSettling(); }));
  clock.advance(450ms);
  ASSERT_TRUE(runUntil([&] { return !watcher->isSettling(); }));

  // The wake observer was registered once: one wake, one reload 1.5 s later.
  emit wake.woke();
  clock.advance(1499ms);
  EXPECT_EQ(reasons().size(), 1);
  clock.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return reasons().size() == 2; }));
  other.awaitAskedSoFar();
  EXPECT_EQ(reasons(), (QStringList{"startup", "wake"}));
  EXPECT_EQ(other.count("GET", "api/watcher/roots"), 2);
}

TEST_F(NativeFileWatcherTest, RegisterAndVolumeEventsReloadRoots) {
  startAndSettle();
  const QString added = tmp.path() + "/added";
  QDir().mkpath(added);
  setRoots({root, added});
  watcher->registerRoot(added, "custom", "added");
  ASSERT_TRUE(runUntil([&] { return source.created.size() == 2; }));
  EXPECT_EQ(body("POST", "api/watcher/roots/register", 0),
            (QJsonObject{{"root_path", added}, {"mode", "custom"}, {"label", "added"}}));
  EXPECT_EQ(source.created.last(), (QStringList{added, root}));
  EXPECT_EQ(count("POST", "api/watcher/reconcile"), 0);

  watcher->handleVolumeUnmount("CARD", "/media/u/CARD");
  ASSERT_TRUE(waitFor("GET", "api/watcher/roots", 2));
  EXPECT_EQ(body("POST", "api/watcher/volume-event", 0),
            (QJsonObject{{"event_type", "unmount"}, {"volume_name", "CARD"}, {"mount_path", "/media/u/CARD"}}));
  // Forced: one notice although nothing changed.
  settle(1);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0]["db_revision"].toLongLong(), 0);
  EXPECT_EQ(notices[0]["changed_domains"].toStringList(), QStringList{"gallery"});
  clock.advance(3s);
  EXPECT_EQ(count("GET", "api/watcher/status"), 1);
}

// Settle check scenarios: what the status replies are, whether the check was forced, and
// how many polls and notices follow.
TEST_F(NativeFileWatcherTest, SettleCheckScenarios) {
  struct Case {
    const char* name;
    bool forced;
    std::vector<FakeService::Reply> replies;
    int polls;
    QList<qint64> noticeRevisions;
  };
  const Case cases[] = {
      {"nothing changed", false, {status(0, 0, false)}, 1, {}},
      {"forced without change", true, {status(0, 0, false)}, 1, {0}},
      {"change sequence only", false, {status(0, 3, false)}, 1, {0}},
      {"revision moved", false, {status(5, 6, false)}, 1, {5}},
      {"reconciling, one advance", false, {status(0, 0, true), status(4, 4, true), status(4, 4, false)}, 3, {4}},
      {"forced while reconciling posts once", true, {status(0, 0, true), status(0, 0, true), status(0, 0, false)}, 3, {0}},
      {"reconciling throughout", false, {status(0, 0, true), status(1, 1, true), status(1, 1, true), status(2, 2, true)},
       18, {1, 2}},
      {"never answers", true, {{500, "{}"}}, 18, {}},
      {"undecodable", true, {{200, R"({"db_revision":1})"}}, 18, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher = std::make_unique<NativeFileWatcher>(
        NativeFileWatcher::Dependencies{&clock, &source, nullptr, nullptr, false});
    setStatus(0, 0, false);
    startAndSettle();
    service.onSequence("GET", "api/watcher/status", c.replies);
    watcher->schedulePostMutationSettleCheck(c.forced);
    settle(c.polls);
    clock.advance(2s);
    settleEnded();
    EXPECT_EQ(count("GET", "api/watcher/status"), c.polls);
    QList<qint64> revisions;
    for (const auto& notice : notices) revisions.append(notice["db_revision"].toLongLong());
    EXPECT_EQ(revisions, c.noticeRevisions);
  }
}

// A scan that outlasts one check's budget is followed to its end, then the checks stop.
TEST_F(NativeFileWatcherTest, FollowedScanIsReportedUntilTheServiceIsIdle) {
  startAndSettle();
  constexpr int kBusyPolls = NativeFileWatcher::kSettleAttempts + 12;
  std::vector<FakeService::Reply> replies;
  for (int i = 1; i <= kBusyPolls; ++i) replies.push_back(status(i, i, true));
  replies.push_back(status(kBusyPolls + 1, kBusyPolls + 1, false));
  service.onSequence("GET", "api/watcher/status", replies);

  watcher->followScan();
  settle(kBusyPolls + 1);
  clock.advance(3s);
  settleEnded();
  EXPECT_EQ(count("GET", "api/watcher/status"), kBusyPolls + 1);
  ASSERT_EQ(notices.size(), kBusyPolls + 1);
  EXPECT_EQ(notices.back()["db_revision"].toLongLong(), kBusyPolls + 1);

  // Following ended with the scan: a later check keeps its own budget.
  setStatus(0, 0, true);
  watcher->schedulePostMutationSettleCheck(false);
  settle(NativeFileWatcher::kSettleAttempts);
  clock.advance(3s);
  settleEnded();
  EXPECT_EQ(count("GET", "api/watcher/status"), kBusyPolls + 1 + NativeFileWatcher::kSettleAttempts);
}

TEST_F(NativeFileWatcherTest, NewSettleCheckReplacesRunningOne) {
  startAndSettle();
  setStatus(0, 0, true);
  watcher->schedulePostMutationSettleCheck(false);
  settle(2);
  setStatus(3, 3, false);
  watcher->schedulePostMutationSettleCheck(true);
  // The old check was due 1 s after its second poll; the new one polls 0.45 s after its start.
  clock.advance(450ms);
  ASSERT_TRUE(waitFor("GET", "api/watcher/status", 3));
  ASSERT_TRUE(runUntil([&] { return !watcher->isSettling(); }));
  clock.advance(3s);
  settleEnded();
  EXPECT_EQ(count("GET", "api/watcher/status"), 3);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(watcher->lastKnownRevision(), 3);
}

TEST_F(NativeFileWatcherTest, StopSilencesEverything) {
  startAndSettle();
  watcher->stop();
  watcher->registerRoot(root, "custom");
  watcher->handleVolumeMount("CARD", "/media/u/CARD");
  service.awaitAskedSoFar();
  EXPECT_TRUE(service.requests().empty());
  ASSERT_TRUE(runUntil([&] { return source.current.isNull(); }));
  // A later start with the same roots builds a fresh stream.
  watcher->start(service.baseUrl());
  ASSERT_TRUE(runUntil([&] { return !source.current.isNull(); }));
  EXPECT_EQ(source.created.size(), 2);
}

// The shared watcher's stream thread, and the network manager it sends changes with, end with
// the application: left running, a change still on its way went on into Qt's network code while
// the process destroyed its globals.
TEST(NativeFileWatcherEnd, TheStreamThreadEndsWithTheApplication) {
  QProcess driver;
  driver.start(QStringLiteral(ORVANE_WATCHER_AT_EXIT_DRIVER), {});
  ASSERT_TRUE(driver.waitForFinished(120000));
  EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
  const QByteArray errors = driver.readAllStandardError();
  EXPECT_EQ(driver.exitCode(), 0) << errors.toStdString();
  EXPECT_FALSE(errors.contains("invalid type")) << errors.toStdString();
}

}  // namespace
