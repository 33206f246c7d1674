#include "core/NativeEngine.h"
#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"
#include "platform/ListeningSockets.h"

#include "CoreServiceProcess.h"
#include "AnswersEverything.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;
using Kind = NativeEngine::Phase::Kind;

namespace {

const QByteArray kStatsBody =
    R"({"total_files":12,"library_total_stacks":10,"total_size_mb":2048,"ai_pending":3,)"
    R"("facets":{"sources":{"相机":10},"categories":{"未分类":12}},"stacks":[]})";

// An engine over a fake service, with a resources folder whose "service" is a shell script.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(resources());
    fake.on("GET", "api/gallery", {200, kStatsBody});
    fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true})"});
  }

  QString resources() const { return dir.path() + "/resources"; }
  QString logFile() const { return dir.path() + "/logs/OrvaneNative.log"; }

  void writeService(const QByteArray& script) {
    QFile file(resources() + "/orvane-core");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  NativeEngine& makeEngine(QString resourcesDir = {}, QUrl baseUrl = {},
                           std::chrono::milliseconds scanTimeout = NativeEngine::Options().scanTimeout) {
    NativeEngine::Options options;
    options.scanTimeout = scanTimeout;
    options.baseUrl = baseUrl.isEmpty() ? fake.baseUrl() : baseUrl;
    options.resourcesDir = resourcesDir.isNull() ? resources() : resourcesDir;
    options.logFile = logFile();
    options.clock = &clock;
    options.reveal = [this](const QStringList& folders) { revealed << folders; };
    engine = std::make_unique<NativeEngine>(options);
    return *engine;
  }

  // Lets the boot run through probes and sleeps until the phase leaves starting.
  void runBoot(std::chrono::seconds virtualLimit = 200s) {
    for (auto spent = 0ms; engine->phase().kind() == Kind::starting && spent < virtualLimit; spent += 1500ms) {
      runUntil([&] { return clock.sleepers() > 0 || engine->phase().kind() != Kind::starting; }, 5s);
      clock.advance(1500ms);
    }
  }

  QTemporaryDir dir;
  FakeService fake;
  ManualClock clock;
  std::unique_ptr<NativeEngine> engine;
  QList<QStringList> revealed;  // what the file manager was asked to show
};

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

}  // namespace

TEST_F(EngineTest, AdoptsARunningServiceAndNeverStopsIt) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  QDir().mkpath(Paths::serviceDataDir());
  QFile token(Paths::serviceTokenFile());
  ASSERT_TRUE(token.open(QIODevice::WriteOnly));
  token.write("0123456789abcdef0123456789abcdef\n");
  token.close();
  auto& e = makeEngine(dir.path() + "/nowhere");
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.fdaGranted() == true; }));
  EXPECT_EQ(e.phase().kind(), Kind::ready);
  EXPECT_TRUE(e.serverReady());
  EXPECT_FALSE(e.ownsServer());
  EXPECT_EQ(e.serverProcessId(), 0);
  EXPECT_EQ(e.stats().totalFiles, 12);
  EXPECT_EQ(e.stats().totalStacks, 10);
  EXPECT_EQ(e.stats().sizeText(), "2.0 GB");
  EXPECT_EQ(e.stats().sources.value("相机"), 10);
  EXPECT_EQ(e.fdaHint(), NativeEngine::kGrantedText);

  const auto stats = fake.requests("GET", "api/gallery");
  ASSERT_EQ(stats.size(), 1u);
  const QList<std::pair<QString, QString>> query{{"limit", "1"}, {"online_only", "1"}};
  EXPECT_EQ(stats[0].query, query);
  EXPECT_EQ(stats[0].headers.value("x-orvane-token"), "0123456789abcdef0123456789abcdef")
      << "every request carries the access token";

  e.start();  // a second start without retry does nothing
  e.retry();  // nor does retry while ready
  fake.awaitAskedSoFar();
  EXPECT_EQ(fake.count("GET", "api/gallery/progress"), 1);
}

TEST_F(EngineTest, LaunchesItsOwnServiceWhenTheProbeIsRefused) {
  fake.onSequence("GET", "api/gallery/progress", {{503, "{}"}, {503, "{}"}, {200, "{}"}});
  writeService("echo launched; exec sleep 60");
  auto& e = makeEngine();
  e.start();
  runBoot();
  ASSERT_EQ(e.phase().kind(), Kind::ready);
  EXPECT_TRUE(e.ownsServer());
  const qint64 pid = e.serverProcessId();
  EXPECT_TRUE(processAlive(pid));
  e.shutdown();
  EXPECT_EQ(e.phase().kind(), Kind::ready) << "shutdown leaves the phase as it is";
  runUntil([&] { return !processAlive(pid); });
  EXPECT_FALSE(processAlive(pid));
}

TEST_F(EngineTest, ChildEnvironmentArgumentsAndAppendedLog) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  const QString envFile = dir.path() + "/env.txt";
  writeService("env > '" + envFile.toUtf8() + "'; echo \"args=$*\"; pwd; exit 1");
  qputenv("PYTHONHOME", "/should/not/pass");
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));
  qunsetenv("PYTHONHOME");

  QFile env(envFile);
  ASSERT_TRUE(env.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(env.readAll());
  EXPECT_TRUE(text.contains("ORVANE_HOST=127.0.0.1\n"));
  EXPECT_TRUE(text.contains(QStringLiteral("ORVANE_PORT=%1\n").arg(fake.port())));
  EXPECT_TRUE(text.contains("PYTHONUNBUFFERED=1\n"));
  EXPECT_TRUE(text.contains("PYTHONNOUSERSITE=1\n"));
  EXPECT_TRUE(text.contains("PYTHONPATH=" + resources() + "/python/lib/python3.9/site-packages\n"));
  EXPECT_FALSE(text.contains("PYTHONHOME="));

  // A second launch appends to the same log.
  e.retry();
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));
  QFile log(logFile());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logText = QString::fromUtf8(log.readAll());
  EXPECT_EQ(logText.count("args=--server-only"), 2);
  EXPECT_EQ(logText.count(resources() + "\n"), 2) << "the child runs in the resources folder";
}

TEST_F(EngineTest, ChildThatExitsBeforeAnsweringFailsWithItsStatus) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  writeService("exit 1");
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));
  EXPECT_EQ(e.phase().message(), "本地照片服务已退出（code 1）。");
  EXPECT_EQ(e.serverExitCode(), 1);
  EXPECT_FALSE(e.serverReady());
  runBoot();  // the boot loop stops without writing the timeout text
  clock.advance(200s);
  EXPECT_EQ(e.phase().message(), "本地照片服务已退出（code 1）。");
}

TEST_F(EngineTest, TimesOutAfter180SecondsAndRetryStopsTheOldChild) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  writeService("exec sleep 600");
  auto& e = makeEngine();
  e.start();
  runBoot(175s);
  EXPECT_EQ(e.phase().kind(), Kind::starting) << e.phase().message().toStdString();
  runBoot();
  ASSERT_TRUE(e.phase().isFailed());
  EXPECT_EQ(e.phase().message(), "本地照片服务启动超时。请打开日志查看原因，或退出后重试。");
  const qint64 pid = e.serverProcessId();
  EXPECT_TRUE(processAlive(pid)) << "a timeout leaves the child running";
  e.retry();
  EXPECT_EQ(e.phase().kind(), Kind::starting);
  runUntil([&] { return !processAlive(pid); });
  EXPECT_FALSE(processAlive(pid));
  e.shutdown();
}

TEST_F(EngineTest, ChildIgnoringTerminateIsKilledAfterAboutOneAndAHalfSeconds) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  const QString trapped = dir.path() + "/trapped";
  writeService("trap '' TERM; touch '" + trapped.toUtf8() + "'; while :; do sleep 0.05; done");
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.serverProcessId() > 0 && QFile::exists(trapped); }));
  const qint64 pid = e.serverProcessId();
  QElapsedTimer timer;
  timer.start();
  e.shutdown();
  // It waited its grace before the kill (however loaded the machine, never less); that the
  // shutdown returned at all with the child gone says it killed it.
  EXPECT_GE(timer.elapsed(), 1400);
  runUntil([&] { return !processAlive(pid); });
  EXPECT_FALSE(processAlive(pid));
  EXPECT_EQ(e.phase().kind(), Kind::starting) << "shutdown during the boot leaves the phase";
  clock.advance(10s);
  fake.awaitAskedSoFar();
  EXPECT_EQ(e.phase().kind(), Kind::starting) << "the stopped boot makes no further change";
}

TEST_F(EngineTest, MissingResourcesAndMissingServiceTexts) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  auto& a = makeEngine(QString(""));
  a.start();
  ASSERT_TRUE(runUntil([&] { return a.phase().isFailed(); }));
  EXPECT_EQ(a.phase().message(), "找不到 App 资源目录。");

  auto& b = makeEngine();  // the folder exists, the service does not
  b.start();
  ASSERT_TRUE(runUntil([&] { return b.phase().isFailed(); }));
  EXPECT_EQ(b.phase().message(), "内置 Python 运行时或本地服务缺失。");
}

TEST_F(EngineTest, StatisticsRefreshTable) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.stats().totalFiles == 12 && e.fdaGranted().has_value(); }));
  QSignalSpy changed(&e, &NativeEngine::statsChanged);

  struct Case {
    int status;
    QByteArray body;
    qint64 totalFiles;
    int emissions;
  };
  const Case cases[] = {
      {200, kStatsBody, 12, 0},                                     // equal totals publish nothing
      {500, R"({"detail":"database is locked"})", 12, 0},          // an error body keeps the totals
      {200, "<html>bad gateway</html>", 12, 0},                     // not JSON
      {200, R"({"total_files":"12"})", 12, 0},                      // wrong type
      {200, R"({"total_files":5,"facets":{"sources":{"a":1}}})", 5, 1},
      {200, "{}", 0, 1},
  };
  for (const auto& c : cases) {
    fake.on("GET", "api/gallery", {c.status, c.body});
    changed.clear();
    await(e.refreshStats());
    EXPECT_EQ(e.stats().totalFiles, c.totalFiles) << c.body.constData();
    EXPECT_EQ(changed.count(), c.emissions) << c.body.constData();
  }
  fake.on("GET", "api/gallery", {200, R"({"total_files":5,"facets":{"sources":{"a":1}}})"});
  await(e.refreshStats());
  EXPECT_TRUE(e.stats().categories.isEmpty());
  EXPECT_EQ(e.stats().sources.value("a"), 1);
}

TEST_F(EngineTest, StatisticsPollingRunsOnceAndStopsAtShutdown) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  auto& e = makeEngine();
  await(e.refreshStats());
  EXPECT_EQ(fake.count("GET", "api/gallery"), 0) << "no request before the service is ready";
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.fdaGranted().has_value() && clock.sleepers() == 1; }));
  e.startStatsPolling();
  runUntil([&] { return clock.sleepers() == 2; });
  fake.clearRequests();
  clock.advance(20s);
  runUntil([&] { return fake.count("GET", "api/gallery") >= 1; });
  fake.awaitAskedSoFar();
  EXPECT_EQ(fake.count("GET", "api/gallery"), 1) << "the replaced loop sends nothing";
  e.shutdown();
  clock.advance(60s);
  fake.awaitAskedSoFar();
  EXPECT_EQ(fake.count("GET", "api/gallery"), 1);
}

TEST_F(EngineTest, FolderAccessTextsAndTheUnreadableFolders) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":false,"hint":"service text"})"});
  auto& e = makeEngine();
  e.start();
  // The statistics loop starts once the first status has been read; "false" alone is also the
  // value before any reply.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  EXPECT_EQ(fake.count("GET", "api/macos/fda_status"), 1);
  EXPECT_EQ(e.fdaGranted(), false);
  EXPECT_EQ(e.fdaHint(), NativeEngine::kNotGrantedText);
  fake.on("GET", "api/macos/fda_status", {200, R"({"hint":"x"})"});
  await(e.refreshFDA());
  EXPECT_FALSE(e.fdaGranted().has_value());
  EXPECT_EQ(e.fdaHint(), NativeEngine::kNotGrantedText);

  // The folders the service cannot read are named, at most two of them, and can be shown.
  fake.on("GET", "api/macos/fda_status",
          {200, R"({"full_disk_access":false,"unreadable_paths":["/srv/a","/srv/b","/srv/c"]})"});
  await(e.refreshFDA());
  EXPECT_EQ(e.fdaGranted(), false);
  EXPECT_EQ(e.unreadableFolders(), (QStringList{"/srv/a", "/srv/b", "/srv/c"}));
  EXPECT_EQ(e.fdaHint(), "有 3 个图库文件夹当前用户无法读取：/srv/a、/srv/b 等。在文件管理器中打开它的属性，允许读取后重新扫描。");
  e.revealUnreadableFolders();
  EXPECT_EQ(revealed, (QList<QStringList>{{"/srv/a", "/srv/b", "/srv/c"}}));
  fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"unreadable_paths":[]})"});
  await(e.refreshFDA());
  EXPECT_TRUE(e.unreadableFolders().isEmpty());
  EXPECT_EQ(e.fdaHint(), NativeEngine::kGrantedText);
  e.revealUnreadableFolders();
  EXPECT_EQ(revealed.size(), 1);
}

TEST_F(EngineTest, ScanStartTable) {
  auto& e = makeEngine();
  e.startScan("custom", "/photos");
  EXPECT_EQ(e.scanMessage(), QStringLiteral("本地照片服务还没有准备好。"));

  fake.on("GET", "api/gallery/progress", {200, "{}"});
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.serverReady(); }));

  // What the task center hears, in order: the started scan, then the activity hint.
  QStringList heard;
  QObject context;
  NotificationHub::shared().observe(Notifications::TaskActivityHint, &context, [&](const QVariantMap&) { heard << "hint"; });
  QObject::connect(&e, &NativeEngine::scanStarted, &context,
                   [&](const QString& mode, const QString& folder) { heard << "started " + mode + " '" + folder + "'"; });

  fake.on("POST", "api/scan/start", {409, R"({"detail":"busy"})"});
  e.startScan("full_mac", "");
  ASSERT_TRUE(runUntil([&] { return e.scanMessage() == QStringLiteral("扫描没有启动，请稍后重试。"); }));
  EXPECT_TRUE(heard.isEmpty());

  fake.on("POST", "api/scan/start", {200, "{}"});
  e.startScan("full_disk", "");
  ASSERT_TRUE(runUntil([&] { return e.scanMessage() == QStringLiteral("扫描任务已在后台开始，可继续浏览照片。"); }));
  EXPECT_EQ(heard, QStringList({"started full_disk ''", "hint"}));
  const auto body = QJsonDocument::fromJson(fake.requests("POST", "api/scan/start").back().body).object();
  EXPECT_EQ(body.value("scan_mode").toString(), "full_disk");
  EXPECT_EQ(body.value("folder_path").toString(), "");
  EXPECT_EQ(body.value("include_caches").toBool(true), false);
  EXPECT_EQ(body.value("include_disk_images").toBool(false), true);
  EXPECT_EQ(fake.requests("POST", "api/scan/start").back().headers.value("content-type"), "application/json");

  e.clearScanMessage();
  EXPECT_FALSE(e.scanMessage().has_value());
}

// Only a started scan of a folder makes that folder a watched root, labelled with its name.
TEST_F(EngineTest, StartedFolderScanRegistersAWatchedRoot) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  fake.on("POST", "api/scan/start", {200, "{}"});
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.serverReady(); }));
  NativeFileWatcher::shared().start(fake.baseUrl());

  e.startScan("full_disk", "");
  ASSERT_TRUE(runUntil([&] { return e.scanMessage().has_value(); }));
  e.startScan("custom", "/media/card/DCIM/");
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/watcher/roots/register") > 0; }));
  fake.awaitAskedSoFar();
  NativeFileWatcher::shared().stop();

  const auto registered = fake.requests("POST", "api/watcher/roots/register");
  ASSERT_EQ(registered.size(), 1u) << "the whole-disk scan registers nothing";
  const QJsonObject body = QJsonDocument::fromJson(registered[0].body).object();
  EXPECT_EQ(body.value("root_path").toString(), "/media/card/DCIM/");
  EXPECT_EQ(body.value("mode").toString(), "custom");
  EXPECT_EQ(body.value("label").toString(), "DCIM");
}

// The help menu's export after the own child ended with status 3.
TEST_F(EngineTest, DiagnosticsExportCarriesTheExitOfTheChild) {
  fake.on("GET", "api/gallery/progress", {503, "{}"});
  writeService("exit 3");
  auto& e = makeEngine();
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));

  QSignalSpy requested(&e, &NativeEngine::startupDiagnosticsRequested);
  e.exportStartupDiagnostics();
  ASSERT_EQ(requested.size(), 1);
  EXPECT_EQ(requested[0][0].toString(), "本地照片服务已退出（code 3）。");
  EXPECT_EQ(requested[0][1].toBool(), false);
  EXPECT_EQ(requested[0][2].value<std::optional<int>>(), std::optional<int>(3));
}

// An adopted service that goes away is noticed by the statistics poll; retry then starts our own.
TEST_F(EngineTest, AdoptedServiceThatGoesAwayFailsAndRetryLaunchesOurOwn) {
  auto adopted = std::make_unique<FakeService>();
  adopted->on("GET", "api/gallery/progress", {200, "{}"});
  adopted->on("GET", "api/gallery", {200, kStatsBody});
  adopted->on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true})"});
  writeService("sleep 30");
  NativeEngine& e = makeEngine({}, adopted->baseUrl());
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady() && clock.sleepers() == 1; }));
  ASSERT_FALSE(e.ownsServer());

  // A slow poll is not a missing service.
  adopted->on("GET", "api/gallery", {200, kStatsBody, 9s});
  clock.advance(20s);
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }, 15s));
  EXPECT_TRUE(e.phase().isReady());

  adopted.reset();
  clock.advance(20s);
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  EXPECT_TRUE(e.phase().isReady()) << "one refused poll is not enough";
  clock.advance(20s);
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));
  EXPECT_EQ(e.phase().message(), "本地照片服务已停止响应。");
  EXPECT_FALSE(e.serverReady());

  e.retry();
  ASSERT_TRUE(runUntil([&] { return e.serverProcessId() > 0; }));
  EXPECT_TRUE(e.ownsServer());
  e.shutdown();
}

TEST_F(EngineTest, ScanTransportErrorText) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  auto& e = makeEngine({}, {}, 300ms);
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.serverReady(); }));
  // Well past the time-out (the fake's end waits for it).
  fake.on("POST", "api/scan/start", {200, "{}", 3s});
  e.startScan("custom", "/p");
  ASSERT_TRUE(runUntil([&] { return e.scanMessage().has_value(); }, 30s));
  EXPECT_EQ(e.scanMessage(), QStringLiteral("扫描启动失败：请求超时。"));
}

namespace {

// A listener table with one owner for every port.
class FakeSockets : public ListeningSockets {
 public:
  explicit FakeSockets(uint owner) : owner_(owner) {}
  QList<uint> ownersOf(quint16) const override { return {owner_}; }

 private:
  uint owner_;
};

NativeEngine::Options realServiceOptions(const QUrl& baseUrl, const QString& logFolder) {
  NativeEngine::Options options;
  options.baseUrl = baseUrl;
  options.resourcesDir = QFileInfo(CoreServiceProcess::binary()).absolutePath();
  options.logFile = logFolder + "/OrvaneNative.log";
  return options;
}

}  // namespace

// Whatever holds the port is adopted only when it is this user's orvane-core: a listener that
// answers 200 to anything, or one owned by another user, never receives the token, and the
// engine starts its own service on another port and says so in the log.
TEST(EngineWithRealService, AStrangerOnThePortGetsNoTokenAndOurOwnServiceStartsElsewhere) {
  QTemporaryDir logs;
  {
    AnswersEverything stranger;
    ASSERT_TRUE(stranger.isListening());
    const QUrl strangerUrl(QStringLiteral("http://127.0.0.1:%1").arg(stranger.serverPort()));
    NativeEngine e(realServiceOptions(strangerUrl, logs.path()));
    e.start();
    ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
    EXPECT_TRUE(e.ownsServer());
    EXPECT_NE(e.baseURL().port(), strangerUrl.port());
    EXPECT_FALSE(stranger.received.toLower().contains("x-orvane-token")) << stranger.received.toStdString();
    EXPECT_FALSE(stranger.received.contains(ServiceHttp::accessToken()));
    // Requests addressed to the old port reach our own service, with the token.
    const HttpReply moved = await(ServiceHttp::get(ServiceHttp::endpoint(strangerUrl, "api/gallery/progress"), 5s));
    EXPECT_EQ(moved.status, 200);
    EXPECT_FALSE(stranger.received.toLower().contains("x-orvane-token"));
    e.shutdown();
  }
  QFile log(logs.path() + "/OrvaneNative.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("not adopted"));

  // A listener that proves the token but whose socket another user owns is not adopted either.
  FakeService other;
  other.on("GET", "api/gallery/progress", {200, "{}"});
  FakeSockets foreign(::getuid() + 1);
  NativeEngine::Options options = realServiceOptions(other.baseUrl(), logs.path());
  options.sockets = &foreign;
  NativeEngine e(options);
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.ownsServer() && e.serverProcessId() > 0; }, 10s));
  EXPECT_NE(e.baseURL().port(), other.port());
  for (const auto& request : other.requests()) EXPECT_FALSE(request.headers.contains("x-orvane-token")) << request.path.toStdString();
  e.shutdown();
}

// This user's own service is adopted once it proved itself.
TEST(EngineWithRealService, AdoptsTheUsersOwnService) {
  CoreServiceProcess service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  QTemporaryDir logs;
  NativeEngine::Options options = realServiceOptions(service.baseUrl(), logs.path());
  options.resourcesDir = logs.path() + "/nowhere";
  NativeEngine e(options);
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
  EXPECT_FALSE(e.ownsServer());
  EXPECT_EQ(e.baseURL(), service.baseUrl());
  EXPECT_TRUE(ServiceOrigin::carriesToken(ServiceHttp::endpoint(service.baseUrl(), "api/gallery")));
}

// The real service as the engine's own child: kill -9 turns into the exit message, retry recovers.
TEST(EngineWithRealService, KilledChildFailsWithSignalNineAndRetryRecovers) {
  const QString binary = CoreServiceProcess::binary();
  ASSERT_FALSE(binary.isEmpty());
  NativeEngine::Options options;
  options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(CoreServiceProcess::freePort()));
  options.resourcesDir = QFileInfo(binary).absolutePath();
  QTemporaryDir logs;
  options.logFile = logs.path() + "/OrvaneNative.log";
  NativeEngine e(options);
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
  EXPECT_TRUE(e.ownsServer());
  ::kill(static_cast<pid_t>(e.serverProcessId()), SIGKILL);
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));
  EXPECT_EQ(e.phase().message(), "本地照片服务已退出（code 9）。");
  EXPECT_FALSE(e.serverReady());
  e.retry();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
  e.shutdown();
}

namespace {

// What a client of ours sends on its own to the service's port: a store's read and a Trash move.
void sendAsTheStoresDo(const QUrl& base) {
  await(ServiceHttp::get(ServiceHttp::endpoint(base, "api/gallery"), 5s));
  await(ServiceHttp::postJson(ServiceHttp::endpoint(base, "api/macos/trash"), {{"file_paths", QJsonArray{"/a.jpg"}}}, 5s));
}

}  // namespace

// Once our own child has ended its port may be anyone's: a program that takes it receives no
// token from the stores, and a retry starts our own service elsewhere.
TEST(EngineWithRealService, AStrangerOnTheEndedChildsPortGetsNoToken) {
  QTemporaryDir logs;
  NativeEngine e(realServiceOptions(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(CoreServiceProcess::freePort())),
                                    logs.path()));
  e.start();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
  const QUrl base = e.baseURL();
  ::kill(static_cast<pid_t>(e.serverProcessId()), SIGKILL);
  ASSERT_TRUE(runUntil([&] { return e.phase().isFailed(); }));

  AnswersEverything stranger(static_cast<quint16>(base.port()));
  ASSERT_TRUE(stranger.isListening());
  sendAsTheStoresDo(base);
  EXPECT_FALSE(stranger.received.isEmpty());
  EXPECT_FALSE(stranger.received.toLower().contains("x-orvane-token")) << stranger.received.toStdString();
  EXPECT_FALSE(stranger.received.contains(ServiceHttp::accessToken()));

  e.retry();
  ASSERT_TRUE(runUntil([&] { return e.phase().isReady(); }, 30s)) << e.phase().message().toStdString();
  EXPECT_NE(e.baseURL().port(), base.port());
  EXPECT_FALSE(stranger.received.toLower().contains("x-orvane-token"));
  e.shutdown();
}

// A service that went away is noticed by the first request that finds nobody on its port:
// whatever listens there next proves itself before a request carries the token. This user's
// own service, started again there, does and gets the token; a stranger gets none.
TEST(EngineWithRealService, AfterTheServiceWentAwayTheNextListenerProvesItselfFirst) {
  auto service = std::make_unique<CoreServiceProcess>();
  ASSERT_TRUE(service->start()) << service->output().toStdString();
  const QUrl base = service->baseUrl();
  const auto goneAndNoticed = [&] {
    EXPECT_FALSE(await(ServiceHttp::get(ServiceHttp::endpoint(base, "api/gallery"), 5s)).isHttp());
    EXPECT_FALSE(ServiceOrigin::carriesToken(base));
  };
  service.reset();
  goneAndNoticed();

  QProcess again;
  CoreServiceProcess::launch(again, Paths::serviceDataDir(), base.port());
  ASSERT_TRUE(runUntil([&] { return again.peek(again.bytesAvailable()).contains("listening on"); }, 30s))
      << again.readAll().toStdString();
  EXPECT_EQ(await(ServiceHttp::get(ServiceHttp::endpoint(base, "api/gallery"), 5s)).status, 200);
  EXPECT_TRUE(ServiceOrigin::carriesToken(base));
  again.terminate();
  ASSERT_TRUE(again.waitForFinished(5000));
  goneAndNoticed();

  AnswersEverything stranger(static_cast<quint16>(base.port()));
  ASSERT_TRUE(stranger.isListening());
  sendAsTheStoresDo(base);
  EXPECT_FALSE(stranger.received.isEmpty());
  EXPECT_FALSE(stranger.received.toLower().contains("x-orvane-token")) << stranger.received.toStdString();
}
