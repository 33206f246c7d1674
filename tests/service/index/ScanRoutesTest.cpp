#include "core/FullDiskAccessStatus.h"
#include "core/Json.h"
#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "http/AccessToken.h"

#include <httplib.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvane::AccessToken;

// The scan and platform routes on an in-process service, so a test can hold the scan slot.
class ScanRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    folder = tmp.path() + "/DCIM";
    ASSERT_TRUE(fixtures::writeJpeg(folder + "/a.jpg", 16, 16));
  }

  QUrl url(const QString& path) const { return service.url(path); }
  HttpReply startScan(const QJsonObject& body) { return await(ServiceHttp::postJson(url("api/scan/start"), body, 12s)); }
  std::optional<FullDiskAccessStatus> fdaStatus() {
    const HttpReply reply = await(ServiceHttp::get(url("api/macos/fda_status"), 6s));
    EXPECT_EQ(reply.status, 200);
    return json::decode<FullDiskAccessStatus>(reply.body);
  }
  std::int64_t rootCount() {
    auto st = db.reader().prepare("SELECT COUNT(*) FROM roots");
    return st.step() ? st.int64(0) : -1;
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  orvane::Database& db = service.db;
  orvane::JobRegistry& jobs = service.jobs;
  QString folder;
};

TEST_F(ScanRoutesTest, ASecondScanWhileOneRunsIsRefused) {
  std::atomic<bool> release{false};
  ASSERT_TRUE(jobs.start("scan", [&](orvane::Job&) {
    while (!release) std::this_thread::sleep_for(5ms);
  }));
  const HttpReply refused = startScan({{"scan_mode", "custom"}, {"folder_path", folder}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(rootCount(), 0);  // a refused scan registers nothing
  release = true;

  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }));
  const HttpReply started = startScan({{"scan_mode", "custom"},
                                       {"folder_path", folder + "/"},
                                       {"include_caches", false},
                                       {"include_disk_images", false}});
  ASSERT_EQ(started.status, 200);
  const QJsonObject job = QJsonDocument::fromJson(started.body).object();
  EXPECT_EQ(job.value("kind").toString(), "scan");
  EXPECT_FALSE(job.value("job_id").toString().isEmpty());
  EXPECT_EQ(rootCount(), 1);
  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }, 10s));
  const auto done = jobs.latest("scan")->toJson();
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["summary"]["added"], 1);
}

// The host against the real routes: a refused scan shows its text, a started one ends in
// library totals that match the folder.
TEST_F(ScanRoutesTest, HostShowsRefusalThenTrueTotals) {
  ASSERT_TRUE(fixtures::writeJpeg(folder + "/IMG_1.JPG", 40, 30, fixtures::Exif{"2024:01:02 03:04:05", "X-T5"}));
  ASSERT_TRUE(fixtures::writeFile(folder + "/IMG_1.RAF", fixtures::jpeg(40, 30)));
  ASSERT_TRUE(fixtures::writeJpeg(folder + "/WeChat/w.jpg", 16, 16));
  NativeEngine::Options options;
  options.baseUrl = url(QString()).adjusted(QUrl::RemovePath);
  NativeEngine engine(options);
  engine.start();
  ASSERT_TRUE(runUntil([&] { return engine.serverReady() && engine.fdaGranted() == true; }));

  std::atomic<bool> release{false};
  ASSERT_TRUE(jobs.start("scan", [&](orvane::Job&) {
    while (!release) std::this_thread::sleep_for(5ms);
  }));
  engine.startScan("custom", folder);
  ASSERT_TRUE(runUntil([&] { return engine.scanMessage().has_value(); }));
  EXPECT_EQ(engine.scanMessage(), QStringLiteral("扫描没有启动，请稍后重试。"));
  release = true;
  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }));

  engine.startScan("custom", folder);
  ASSERT_TRUE(runUntil([&] { return engine.scanMessage() == QStringLiteral("扫描任务已在后台开始，可继续浏览照片。"); }));
  ASSERT_TRUE(runUntil([&] { return jobs.latest("scan")->status() == "done"; }));
  await(engine.refreshStats());
  EXPECT_EQ(engine.stats().totalFiles, 4);
  EXPECT_EQ(engine.stats().totalStacks, 3) << "the RAW joins its JPEG";
  EXPECT_EQ(engine.stats().sources.value("微信"), 1);
  // a.jpg names no camera, but a DCIM folder is a camera's.
  EXPECT_EQ(engine.stats().sources.value("相机"), 2);
  EXPECT_EQ(engine.stats().categories.value("未分类"), 3);
  engine.shutdown();
}

// The starts race while the first one to arrive is still registering its root: the index's
// writer is held until every other start has its answer, so none of them can come after that
// scan has already ended (which would rightly start a second one).
TEST_F(ScanRoutesTest, OfRacingStartsOneScansAndOnlyItsRootIsRegistered) {
  QStringList folders;
  for (int i = 0; i < 8; ++i) {
    folders << tmp.path() + QStringLiteral("/Card%1").arg(i);
    ASSERT_TRUE(fixtures::writeJpeg(folders.last() + "/a.jpg", 16, 16));
  }
  std::atomic<int> started{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> starters;
  db.write([&](orvane::Connection&) {
    for (const QString& card : folders) {
      starters.emplace_back([&, card] {
        httplib::Client client("127.0.0.1", url({}).port());
        client.set_default_headers({{"X-Orvane-Token", AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString())}});
        const std::string body = QJsonDocument(QJsonObject{{"scan_mode", "custom"}, {"folder_path", card}}).toJson().toStdString();
        const auto res = client.Post("/api/scan/start", body, "application/json");
        if (res && res->status == 200) ++started;
        if (res && res->status == 409) ++refused;
      });
    }
    // Seven answers while the writer is held: the eighth start waits for it to register its root.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (refused < 7 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(started.load(), 0);
  });
  for (auto& starter : starters) starter.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  EXPECT_EQ(rootCount(), 1);
  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }, 10s));
}

// A path longer than the system takes cannot be opened by any program: it is counted, not read.
TEST_F(ScanRoutesTest, PathsLongerThanTheSystemTakesAreCountedInTheSummary) {
  const QByteArray part(200, 'd');
  int fd = ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
  std::vector<int> chain{fd};
  for (qsizetype length = folder.size(); length < PATH_MAX - 300; length += part.size() + 1) {
    ASSERT_EQ(::mkdirat(fd, part.constData(), 0755), 0);
    fd = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
    chain.push_back(fd);
  }
  const QByteArray photo = fixtures::jpeg(16, 16);
  const QByteArray deepName = QByteArray(250, 'p') + ".jpg";
  const int file = ::openat(fd, deepName.constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, photo.constData(), photo.size()), photo.size());
  ::close(file);

  ASSERT_EQ(startScan({{"scan_mode", "custom"}, {"folder_path", folder}}).status, 200);
  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }, 10s));
  const auto summary = jobs.latest("scan")->toJson()["summary"];
  EXPECT_EQ(summary["added"], 1);
  EXPECT_EQ(summary["too_long_paths"], 1);

  // Taken down the way it was built: its paths are too long to remove by name.
  ::unlinkat(fd, deepName.constData(), 0);
  for (size_t i = chain.size() - 1; i > 0; --i) {
    ::close(chain[i]);
    ::unlinkat(chain[i - 1], part.constData(), AT_REMOVEDIR);
  }
  ::close(chain[0]);
}

// Photos whose paths are not UTF-8 (no JSON answer could name them) are not left out
// without a word: the scan's status counts them and says why and what to do, as the task
// center shows it. Other files with such names are none of the library's business.
TEST(ScanOfNamesThatAreNotUtf8, TheScansStatusCountsThePhotosLeftOutAndSaysWhy) {
  QTemporaryDir data;
  FreshCoreService service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string card = (data.path() + "/Card").toStdString();
  ASSERT_TRUE(fixtures::writeJpeg(data.path() + "/Card/good.jpg", 16, 16));
  const QByteArray photo = fixtures::jpeg(16, 16);
  for (const std::string& bad : {card + "/caf\xe9.jpg", card + "/\xc9t\xe9/IMG_1.JPG", card + "/\xc9t\xe9/IMG_2.JPG",
                                 card + "/notes-\xe9.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(bad).parent_path());
    const int fd = ::open(bad.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << bad;
    ASSERT_EQ(::write(fd, photo.constData(), photo.size()), photo.size());
    ::close(fd);
  }
  ASSERT_TRUE(service.scanFolder(data.path() + "/Card"));

  const auto get = [&](const QString& endpoint) {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), endpoint), 5s));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  };
  const QString said = "有 3 个照片或视频未能收录";
  const QString status = get("api/scan/status").value("message").toString();
  EXPECT_TRUE(status.startsWith("扫描完成，" + said) && status.contains("改名后重新扫描")) << status.toStdString();
  QString detail;
  for (const auto& task : get("api/tasks/overview").value("tasks").toArray()) {
    if (task.toObject().value("kind").toString() == "scan") detail = task.toObject().value("detail").toString();
  }
  EXPECT_TRUE(detail.contains(said)) << detail.toStdString();
  const HttpReply gallery = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery", {{"limit", "1"}}), 5s));
  EXPECT_EQ(QJsonDocument::fromJson(gallery.body).object().value("total_files").toInt(-1), 1) << "the good photo is indexed";
  std::filesystem::remove_all(card);  // QTemporaryDir cannot name what it holds
}

TEST_F(ScanRoutesTest, RequestsWithoutAUsableFolderOrModeAreBadRequests) {
  const QJsonObject cases[] = {
      {{"scan_mode", "custom"}, {"folder_path", ""}},
      {{"scan_mode", "custom"}, {"folder_path", "relative/path"}},
      {{"scan_mode", "custom"}, {"folder_path", folder + "/a.jpg"}},
      {{"scan_mode", "custom"}, {"folder_path", tmp.path() + "/missing"}},
      {{"scan_mode", "everything_else"}, {"folder_path", folder}},
      {{"folder_path", folder}},
  };
  for (const auto& body : cases) {
    const HttpReply reply = startScan(body);
    EXPECT_EQ(reply.status, 400) << QJsonDocument(body).toJson().constData();
    EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object().value("detail").isString());
  }
  EXPECT_EQ(rootCount(), 0);
  EXPECT_FALSE(jobs.latest("scan"));
}

// The personal scope walks the desktop's four user folders, as user-dirs.dirs names them, and
// nothing else of the home folder; a folder the file switches off (set to the home) is left out.
TEST_F(ScanRoutesTest, FullMacScansThePersonalFoldersOnly) {
  const QString home = QDir::homePath();
  const QString config = tmp.path() + "/config";
  QDir().mkpath(config);
  QFile dirs(config + "/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
             "XDG_DOCUMENTS_DIR=\"" + (tmp.path() + "/Papers").toUtf8() + "\"\n");  // Pictures: the default name
  dirs.close();
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  const QStringList made{home + "/桌面/d.jpg", home + "/Pictures/h.jpg", tmp.path() + "/Papers/p.jpg",
                         home + "/Projects/o.jpg", home + "/Downloads/n.jpg", home + "/.cache/thumbs/t.jpg"};
  for (const QString& path : made) ASSERT_TRUE(fixtures::writeJpeg(path, 16, 16)) << path.toStdString();
  ASSERT_EQ(startScan({{"scan_mode", "full_mac"}, {"folder_path", ""}}).status, 200);
  ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }, 20s));
  std::set<std::string> indexed;
  auto st = db.reader().prepare("SELECT path FROM files");
  while (st.step()) indexed.insert(st.text(0));
  EXPECT_EQ(indexed, (std::set<std::string>{(home + "/桌面/d.jpg").toStdString(), (home + "/Pictures/h.jpg").toStdString(),
                                            (tmp.path() + "/Papers/p.jpg").toStdString()}));
  std::set<std::string> roots;
  auto rootRows = db.reader().prepare("SELECT root_path, mode FROM roots");
  while (rootRows.step()) {
    roots.insert(rootRows.text(0));
    EXPECT_EQ(rootRows.text(1), "full_mac");
  }
  EXPECT_EQ(roots, (std::set<std::string>{(home + "/桌面").toStdString(), (tmp.path() + "/Papers").toStdString(),
                                          (home + "/Pictures").toStdString()}));
  if (oldConfig.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  // The home is shared by the tests of this program: what this one put there goes.
  for (const char* folder : {"桌面", "Pictures", "Projects", "Downloads", ".cache/thumbs"}) QDir(home + "/" + QString::fromUtf8(folder)).removeRecursively();
}

// There is no settings pane to open on this system: the route says so instead of answering
// a success for nothing done.
TEST_F(ScanRoutesTest, EveryFolderReadableAndNoSettingsPaneToOpen) {
  ASSERT_EQ(startScan({{"scan_mode", "custom"}, {"folder_path", folder}}).status, 200);
  const auto readable = fdaStatus();
  ASSERT_TRUE(readable);
  EXPECT_TRUE(readable->fullDiskAccess);
  EXPECT_EQ(readable->unreadablePaths, QStringList());
  const HttpReply opened = await(ServiceHttp::postEmpty(url("api/macos/open_fda"), 5s));
  EXPECT_EQ(opened.status, 501);
  EXPECT_FALSE(QJsonDocument::fromJson(opened.body).object().value("ok").toBool(true));
}

// A root this user may not read withdraws access and is named, the readable one is not. Run as
// root, the check is made as an ordinary user would: access() answers for the real user id.
TEST_F(ScanRoutesTest, AnUnreadableRootWithdrawsAccessAndIsNamed) {
  if (::geteuid() == 0 && !TestEnvironment::othersReachScratch()) {
    GTEST_SKIP() << "run as root, this check is made as another user, who cannot reach the temporary folder "
                    "(TMPDIR, /tmp, /var/tmp and /dev/shm are all closed to other users)";
  }
  const QString locked = tmp.path() + "/Locked";
  ASSERT_TRUE(fixtures::writeJpeg(locked + "/b.jpg", 16, 16));
  for (const QString& root : {folder, locked}) {
    ASSERT_EQ(startScan({{"scan_mode", "custom"}, {"folder_path", root}}).status, 200);
    ASSERT_TRUE(runUntil([&] { return !jobs.running("scan"); }, 10s));
  }
  const bool asRoot = ::geteuid() == 0;
  ASSERT_EQ(::chmod(tmp.path().toUtf8().constData(), 0755), 0);
  ASSERT_EQ(::chmod(locked.toUtf8().constData(), asRoot ? 0700 : 0), 0);
  if (asRoot) {
    ASSERT_EQ(::setresuid(65534, 0, 0), 0);
  }
  const auto blocked = fdaStatus();
  if (asRoot) {
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
  }
  ::chmod(locked.toUtf8().constData(), 0755);
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(blocked->fullDiskAccess);
  EXPECT_TRUE(blocked->hint && blocked->hint->contains(locked));
  EXPECT_EQ(blocked->unreadablePaths, QStringList{locked});
}

}  // namespace
