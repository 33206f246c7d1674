#pragma once

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/WatcherEventQueue.h"
#include "platform/FileEventSource.h"
#include "platform/FileEventStream.h"
#include "platform/WakeEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Events handed in by the test instead of the kernel.
class FakeEventStream final : public FileEventStream {
 public:
  bool start() override { return true; }
  void stop() override {}
};

class FakeEventSource final : public FileEventSource {
 public:
  std::unique_ptr<FileEventStream> createStream(const QStringList& roots, std::chrono::milliseconds latency) override {
    created.append(roots);
    this->latency = latency;
    auto stream = std::make_unique<FakeEventStream>();
    current = stream.get();
    return stream;
  }
  void send(const QStringList& paths, const QList<quint32>& flags) {
    ASSERT_TRUE(current);
    emit current->eventsArrived(paths, flags);
  }
  void sendFiles(const QStringList& paths) { send(paths, QList<quint32>(paths.size(), 0)); }

  QList<QStringList> created;
  std::chrono::milliseconds latency{0};
  QPointer<FileEventStream> current;
};

// A watcher on virtual time against a scripted service, with its event queue on the test's
// thread. The service lists one existing root and answers everything else with 200.
class WatcherFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() + QStringLiteral("/lib");
    ASSERT_TRUE(QDir().mkpath(root));
    setRoots({root});
    setStatus(0, 0, false);
    for (const char* path : {"api/watcher/reconcile", "api/watcher/events", "api/watcher/roots/register",
                             "api/watcher/volume-event"}) {
      service.on(QStringLiteral("POST"), QString::fromLatin1(path), {});
    }
    watcher = std::make_unique<NativeFileWatcher>(
        NativeFileWatcher::Dependencies{&clock, &source, nullptr, &wake, false});
    NotificationHub::shared().observe(Notifications::IndexChanged, &context,
                                      [this](const QVariantMap& info) { notices.append(info); });
  }
  void TearDown() override {
    watcher.reset();
  }

  void setRoots(const QStringList& paths, std::optional<qint64> revision = std::nullopt) {
    QJsonArray roots;
    for (const QString& path : paths) {
      roots.append(QJsonObject{{"root_path", path}, {"mode", "custom"}, {"label", "x"}});
    }
    QJsonObject body{{"roots", roots}};
    if (revision) body.insert("db_revision", *revision);
    service.on("GET", "api/watcher/roots", {200, QJsonDocument(body).toJson()});
  }

  static FakeService::Reply status(qint64 revision, qint64 changeSeq, bool reconciling) {
    const QJsonObject body{{"db_revision", revision},
                           {"change_seq", changeSeq},
                           {"changed_domains", QJsonArray{"gallery"}},
                           {"reconciling", reconciling}};
    return {200, QJsonDocument(body).toJson()};
  }
  void setStatus(qint64 revision, qint64 changeSeq, bool reconciling) {
    service.on("GET", "api/watcher/status", status(revision, changeSeq, reconciling));
  }

  int count(const char* method, const char* path) const {
    return service.count(QString::fromLatin1(method), QString::fromLatin1(path));
  }
  bool waitFor(const char* method, const char* path, int n) {
    return runUntil([&] { return count(method, path) >= n; }, std::chrono::seconds(5));
  }
  QJsonObject body(const char* method, const char* path, int index) const {
    const auto requests = service.requests(QString::fromLatin1(method), QString::fromLatin1(path));
    return QJsonDocument::fromJson(requests.at(index).body).object();
  }

  // Ends a settle check that should not poll again: once it has ended, nothing more is asked.
  void settleEnded() {
    ASSERT_TRUE(runUntil([&] { return !watcher->isSettling(); }));
    EXPECT_EQ(clock.sleepers(), 0);
    service.awaitAskedSoFar();
  }
  // Starts against the fake service and lets the start-up settle check run out.
  void startAndSettle() {
    watcher->start(service.baseUrl());
    ASSERT_TRUE(runUntil([&] { return !source.created.isEmpty(); }));
    ASSERT_TRUE(waitFor("POST", "api/watcher/reconcile", 1));
    settle(1);
    service.clearRequests();
    notices.clear();
  }
  // Runs the settle check that has just been scheduled for `polls` polls and waits until the
  // last reply has been read: the check has then ended or begun its next pause.
  void settle(int polls) {
    ASSERT_TRUE(runUntil([&] { return watcher->isSettling(); }));
    const int before = count("GET", "api/watcher/status");
    for (int i = 0; i < polls; ++i) {
      ASSERT_TRUE(runUntil([&] { return clock.sleepers() > 0; }));
      // The check's pause ends here; once the reply is read it sleeps again or has ended.
      const int sleeping = clock.sleepers();
      clock.advance(std::chrono::milliseconds(i == 0 ? 450 : 1000));
      ASSERT_TRUE(waitFor("GET", "api/watcher/status", before + i + 1)) << "poll " << i;
      ASSERT_TRUE(runUntil([&] { return !watcher->isSettling() || clock.sleepers() >= sleeping; }));
    }
  }

  QTemporaryDir tmp;
  QString root;
  FakeService service;
  ManualClock clock;
  FakeEventSource source;
  WakeEvents wake;
  QObject context;
  QList<QVariantMap> notices;
  std::unique_ptr<NativeFileWatcher> watcher;
};
