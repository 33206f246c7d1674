#include "trash/FreedesktopTrash.h"

#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/WatcherEventQueue.h"
#include "platform/VolumeMonitor.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A real orvane-core and the real watcher (kernel events, its own thread, real time), the
// way the application runs them. The program's data, state and cache folders are ordinary
// folders inside the watched home here, so only the watcher's and the service's exclusions
// keep them out of the library.
class WatcherEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = Paths::home();
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/state").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    qputenv("ORVANE_CORE_DATA_DIR", (home + "/data/orvane-core").toUtf8());
    service = std::make_unique<CoreServiceProcess>();
    QDir(service->dataDir()).removeRecursively();  // each test starts from an empty index
    ASSERT_TRUE(service->start()) << service->output().toStdString();
    NotificationHub::shared().observe(Notifications::IndexChanged, &context,
                                      [this](const QVariantMap& info) { notices.append(info); });
  }
  void TearDown() override {
    watcher.reset();
    ServiceHttp::network().clearConnectionCache();
  }

  QJsonObject get(const QString& path, const ServiceHttp::Query& query = {}) {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service->baseUrl(), path, query), 8s));
    EXPECT_EQ(reply.status, 200) << path.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  void registerRoot(const QString& path) {
    const QJsonObject body{{"root_path", path}, {"mode", "custom"}, {"label", QFileInfo(path).fileName()}};
    ASSERT_EQ(await(ServiceHttp::postJson(ServiceHttp::endpoint(service->baseUrl(), "api/watcher/roots/register"),
                                          body, 12s))
                  .status,
              200);
  }
  // The display files of the gallery, sorted.
  QStringList gallery(bool onlineOnly = true) {
    QStringList files;
    const QJsonObject page = get("api/gallery", {{"limit", "120"}, {"online_only", onlineOnly ? "1" : "0"}});
    for (const auto& stack : page["stacks"].toArray()) {
      files << stack.toObject()["display_photo"].toObject()["file_path"].toString();
    }
    files.sort();
    return files;
  }
  QString availability() { return get("api/watcher/roots")["roots"][0]["availability"].toString(); }
  qint64 revision() { return get("api/watcher/status")["db_revision"].toInteger(); }

  QStringList streamRoots() {
    WatcherEventQueue& queue = watcher->eventQueue();
    QStringList roots;
    QMetaObject::invokeMethod(
        &queue, [&queue] { return queue.hasActiveStream() ? queue.watchedRoots() : QStringList(); },
        Qt::BlockingQueuedConnection, &roots);
    return roots;
  }
  // Starts the watcher and waits until it watches the roots and its start-up check is over.
  void startWatcher(const QStringList& roots, VolumeEvents* volumes = nullptr) {
    watcher = std::make_unique<NativeFileWatcher>(NativeFileWatcher::Dependencies{nullptr, nullptr, volumes});
    watcher->start(service->baseUrl());
    ASSERT_TRUE(runUntil([&] { return streamRoots() == roots; }));
    ASSERT_TRUE(runUntil([&] { return watcher->isSettling(); }));
    ASSERT_TRUE(quiet());
  }
  bool quiet() { return runUntil([&] { return !watcher->isSettling(); }, 20s); }
  // Waits for the next index-changed notice; false if none came.
  bool nextNotice(qsizetype seen) { return runUntil([&] { return notices.size() > seen; }, 30s); }

  QString home;
  QTemporaryDir tmp;
  std::unique_ptr<CoreServiceProcess> service;
  QObject context;
  QList<QVariantMap> notices;
  std::unique_ptr<NativeFileWatcher> watcher;
};

TEST_F(WatcherEndToEndTest, PhotosCopiedInDeletedAndTrashedFollowTheDisk) {
  const QString pictures = home + "/Pictures";
  const QString uid = QString::number(::getuid());
  // The folders exist already, as they do once the program has run: their files arrive as
  // file events, not as new folders to rescan.
  const QStringList folders{pictures,
                            home + "/data/Trash/files",
                            home + "/data/Trash/info",
                            home + "/Card/.Trash-" + uid + "/files",
                            Paths::dataDir() + "/native-thumbnails",
                            Paths::cacheDir(),
                            Paths::logDir(),
                            Paths::serviceDataDir() + "/thumbs"};
  for (const QString& folder : folders) ASSERT_TRUE(QDir().mkpath(folder));
  registerRoot(home);
  startWatcher({home});
  notices.clear();
  const qint64 before = revision();

  // Copied in: in the gallery, and one notice with a higher revision.
  const QByteArray photo = fixtures::jpeg(32, 24);
  ASSERT_TRUE(fixtures::writeFile(pictures + "/IMG_0001.JPG", photo));
  ASSERT_TRUE(fixtures::writeFile(pictures + "/IMG_0002.JPG", photo));
  ASSERT_TRUE(nextNotice(0));
  EXPECT_EQ(gallery(), (QStringList{pictures + "/IMG_0001.JPG", pictures + "/IMG_0002.JPG"}));
  const qint64 added = notices[0]["db_revision"].toLongLong();
  EXPECT_GT(added, before);
  EXPECT_TRUE(notices[0]["changed_domains"].toStringList().contains("gallery"));
  ASSERT_TRUE(quiet());
  EXPECT_EQ(notices.size(), 1);

  // One deleted, one moved to the desktop Trash the way the program does it; meanwhile hidden
  // and temporary files, a volume Trash and the program's own folders fill up.
  ASSERT_TRUE(QFile::remove(pictures + "/IMG_0002.JPG"));
  std::string error;
  const auto trashed = orvane::FreedesktopTrash().moveToTrash((pictures + "/IMG_0001.JPG").toStdString(), error);
  ASSERT_TRUE(trashed) << error;
  ASSERT_EQ(QString::fromStdString(trashed->trashedPath), home + "/data/Trash/files/IMG_0001.JPG");
  for (const QString& file :
       {pictures + "/.hidden.jpg", pictures + "/._IMG_0003.JPG", pictures + "/IMG_0004.JPG.tmp",
        pictures + "/IMG_0005.JPG_exiftool_tmp", home + "/Card/.Trash-" + uid + "/files/IMG_0006.JPG",
        Paths::dataDir() + "/native-thumbnails/IMG_0007.jpg", Paths::cacheDir() + "/IMG_0008.jpg",
        Paths::logDir() + "/IMG_0009.jpg", Paths::serviceDataDir() + "/thumbs/IMG_0010.jpg"}) {
    ASSERT_TRUE(fixtures::writeFile(file, photo)) << file.toStdString();
  }
  ASSERT_TRUE(nextNotice(1));
  EXPECT_GT(notices[1]["db_revision"].toLongLong(), added);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(gallery(false), QStringList{});

  // Nor does a full reconciliation bring any of them back.
  watcher->reloadRootsAndReconcile();
  ASSERT_TRUE(runUntil([&] { return watcher->isSettling(); }));
  ASSERT_TRUE(quiet());
  EXPECT_EQ(gallery(false), QStringList{});
}

// A memory card: a tmpfs filled elsewhere and moved under /mnt in one step, as if plugged in.
// Needs the right to mount; skipped where that is not given.
TEST_F(WatcherEndToEndTest, RootsOnAVolumeFollowItsMountsAndUnmounts) {
  const QString point = QStringLiteral("/mnt/orvane-card-%1").arg(::getpid());
  const QString stage = tmp.path() + "/stage";
  if (!QDir().mkpath(point) || !QDir().mkpath(stage)) GTEST_SKIP() << "cannot create " << point.toStdString();
  const auto cleanup = qScopeGuard([&] {
    ::umount2(point.toUtf8().constData(), MNT_DETACH);
    QDir().rmdir(point);
  });
  const auto plugIn = [&](const QStringList& names) {
    if (::mount("tmpfs", stage.toUtf8().constData(), "tmpfs", 0, "size=4m") != 0) return false;
    for (const QString& name : names) fixtures::writeJpeg(stage + "/DCIM/" + name, 32, 24);
    if (::mount(stage.toUtf8().constData(), point.toUtf8().constData(), nullptr, MS_MOVE, nullptr) != 0) {
      ::umount(stage.toUtf8().constData());
      return false;
    }
    return true;
  };
  if (!plugIn({"IMG_1.JPG"})) GTEST_SKIP() << "mounting is not permitted here";

  const QString root = point + "/DCIM";
  registerRoot(root);
  VolumeMonitor volumes;
  startWatcher({root}, &volumes);
  ASSERT_TRUE(runUntil([&] { return gallery() == QStringList{root + "/IMG_1.JPG"}; }));
  notices.clear();

  // Unplugged: the root and its photo go offline (kept, but not shown as online), and the
  // application hears of it.
  ASSERT_EQ(::umount(point.toUtf8().constData()), 0);
  ASSERT_TRUE(runUntil([&] { return availability() == "offline"; }));
  EXPECT_EQ(gallery(), QStringList{});
  EXPECT_EQ(gallery(false), QStringList{root + "/IMG_1.JPG"});
  ASSERT_TRUE(nextNotice(0));
  ASSERT_TRUE(quiet());

  // Plugged in again with one photo more: online, reconciled, and watched once more.
  ASSERT_TRUE(plugIn({"IMG_1.JPG", "IMG_2.JPG"}));
  ASSERT_TRUE(runUntil([&] { return availability() == "online"; }));
  ASSERT_TRUE(runUntil([&] { return gallery() == QStringList{root + "/IMG_1.JPG", root + "/IMG_2.JPG"}; }));
  ASSERT_TRUE(runUntil([&] { return streamRoots() == QStringList{root}; }));
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(fixtures::writeJpeg(root + "/IMG_3.JPG", 32, 24));
  ASSERT_TRUE(runUntil([&] { return gallery().contains(root + "/IMG_3.JPG"); }));
}

}  // namespace
