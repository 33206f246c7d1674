/*
 * Runs the file watcher against the service's routes, served inside the test process on a second
 * thread. A change on disk passes from the watcher through HTTP into the index and comes back as
 * an IndexChanged notice, so the test looks at both the files table and the collected notices. The
 * server has its port before the watcher starts, and the watcher's scope ends before the server
 * stops.
 */
#include "AccessToken.h"
#include "Database.h"
#include "HttpServer.h"
#include "JobRegistry.h"
#include "Routes.h"

#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/Paths.h"

#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The real watcher (kernel events, its own thread, real time) against the real endpoints.
TEST(WatcherEndToEnd, PhotosCopiedInAndDeletedFollowTheDisk) {
  QTemporaryDir tmp;
  orvane::Database db{(tmp.path() + "/index.sqlite").toStdString()};
  orvane::JobRegistry jobs;
  orvane::ServiceContext context{db, jobs, (tmp.path() + "/core").toStdString()};
  QDir().mkpath(Paths::serviceDataDir());
  orvane::HttpServer server{"127.0.0.1", 0, orvane::AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString())};
  orvane::installRoutes(server.routes(), context);
  // Binding apart from listening makes the port known before the serving thread starts.
  const int port = server.bindToAnyPort();
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listenAfterBind(); });

  const QString root = tmp.path() + "/lib";
  QDir().mkpath(root);
  const auto fileCount = [&] {
    auto st = db.reader().prepare("SELECT COUNT(*) FROM files");
    // The -1 keeps a query without a row apart from an empty table.
    return st.step() ? st.int64(0) : -1;
  };
  QObject context2;
  QList<QVariantMap> notices;
  NotificationHub::shared().observe(Notifications::IndexChanged, &context2,
                                    [&](const QVariantMap& info) { notices.append(info); });
  {
    NativeFileWatcher watcher(NativeFileWatcher::Dependencies{});
    watcher.start(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    watcher.registerRoot(root, "custom", "lib");
    runFor(2500ms);  // roots reload, stream start and the start-up settle check
    // Drops the notices of the registration itself; with the revision read after it, what follows
    // can be put down to the copied photo.
    notices.clear();
    const qint64 revision = watcher.lastKnownRevision();

    QElapsedTimer elapsed;
    elapsed.start();
    // Written outside the watched root first, so that only the finished photo is copied into it.
    ASSERT_TRUE(fixtures::writeJpeg(tmp.path() + "/staging.jpg", 16, 16));
    ASSERT_TRUE(QFile::copy(tmp.path() + "/staging.jpg", root + "/IMG_0001.JPG"));
    ASSERT_TRUE(runUntil([&] { return !notices.isEmpty(); }, 5s));
    // Stricter than the 5 s wait above, so a notice after 4 s still arrives but fails here as too
    // slow.
    EXPECT_LT(elapsed.elapsed(), 3500);
    EXPECT_EQ(fileCount(), 1);
    EXPECT_GT(notices.first()["db_revision"].toLongLong(), revision);
    // Leaves time for a second notice to show up: one copied photo must give exactly one.
    runFor(1500ms);
    EXPECT_EQ(notices.size(), 1);

    // Hidden, temporary and trashed files change nothing.
    notices.clear();
    fixtures::writeJpeg(root + "/.hidden.jpg", 16, 16);
    fixtures::writeJpeg(root + "/x.tmp", 16, 16);
    // For user id 1000 this is .Trash-1000/files, the layout of a freedesktop trash folder at the
    // top of a volume.
    QDir().mkpath(root + QStringLiteral("/.Trash-%1/files").arg(::getuid()));
    QFile::copy(tmp.path() + "/staging.jpg", root + QStringLiteral("/.Trash-%1/files/IMG_0002.JPG").arg(::getuid()));
    // Silence gives nothing to wait for, so a fixed time has to pass.
    runFor(3000ms);
    EXPECT_TRUE(notices.isEmpty());

    QFile::remove(root + "/IMG_0001.JPG");
    // The list is still empty from the check above, so the first notice belongs to the deletion.
    ASSERT_TRUE(runUntil([&] { return !notices.isEmpty(); }, 5s));
    EXPECT_EQ(fileCount(), 0);
  }
  // Ends the listening loop; without it join() would not return.
  server.stop();
  serving.join();
}

}  // namespace
