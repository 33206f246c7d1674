#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "jobs/JobRegistry.h"
#include "routes/Routes.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

class WatcherRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvane::installRoutes(server.routes(), context);
    port = server.bindToAnyPort();
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listenAfterBind(); });
    volume = tmp.path() + "/vol";
    root = volume + "/DCIM";
    ASSERT_TRUE(fixtures::writeJpeg(root + "/a.jpg", 16, 16));
    ASSERT_EQ(post("api/watcher/roots/register", {{"root_path", root}, {"mode", "custom"}, {"label", "DCIM"}}).status,
              200);
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }

  static std::string clientToken() {
    QDir().mkpath(Paths::serviceDataDir());
    return orvane::AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString());
  }
  QUrl url(const QString& path) const {
    return ServiceHttp::endpoint(QUrl(QString("http://127.0.0.1:%1").arg(port)), path);
  }
  HttpReply post(const QString& path, const QJsonObject& body) { return await(ServiceHttp::postJson(url(path), body, 12s)); }
  QJsonObject get(const QString& path) {
    const HttpReply reply = await(ServiceHttp::get(url(path), 8s));
    EXPECT_EQ(reply.status, 200);
    return QJsonDocument::fromJson(reply.body).object();
  }
  bool settled() {
    return runUntil([&] { return !get("api/watcher/status")["reconciling"].toBool(); }, 10s);
  }
  // path -> online, for the indexed files.
  std::map<QString, int> files() {
    std::map<QString, int> result;
    auto st = db.reader().prepare("SELECT path, online FROM files ORDER BY path");
    while (st.step()) result[QString::fromStdString(st.text(0))] = static_cast<int>(st.int64(1));
    return result;
  }

  QTemporaryDir tmp;
  orvane::Database db{(tmp.path() + "/index.sqlite").toStdString()};
  orvane::JobRegistry jobs;
  orvane::ServiceContext context{db, jobs, (tmp.path() + "/core").toStdString()};
  orvane::HttpServer server{"127.0.0.1", 0, clientToken()};
  std::thread thread;
  int port = 0;
  QString volume, root;
};

TEST_F(WatcherRoutesTest, EventsAreAcceptedAtOnceAndWorkedOffInTurn) {
  const QJsonObject roots = get("api/watcher/roots");
  EXPECT_EQ(roots["roots"].toArray(), (QJsonArray{QJsonObject{
                                          {"root_path", root}, {"mode", "custom"}, {"label", "DCIM"}, {"availability", "online"}}}));
  const qint64 revision = get("api/watcher/status")["db_revision"].toInteger();

  // While the index is busy, accepted work already shows as reconciling.
  std::atomic<bool> release{false};
  std::thread blocker([&] { db.write([&](orvane::Connection&) { while (!release) std::this_thread::sleep_for(2ms); }); });
  runFor(20ms);
  ASSERT_TRUE(fixtures::writeJpeg(root + "/b.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(tmp.path() + "/outside.jpg", 16, 16));
  const HttpReply accepted = post("api/watcher/events", {{"paths", QJsonArray{root + "/b.jpg", root + "/missing.jpg",
                                                                             tmp.path() + "/outside.jpg"}},
                                                        {"rescan_dirs", QJsonArray{}},
                                                        {"dropped", false}});
  EXPECT_EQ(accepted.status, 200);
  EXPECT_TRUE(get("api/watcher/status")["reconciling"].toBool());
  release = true;
  blocker.join();
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/b.jpg", 1}}));  // a.jpg was never scanned
  const QJsonObject status = get("api/watcher/status");
  EXPECT_GT(status["db_revision"].toInteger(), revision);
  EXPECT_TRUE(status["changed_domains"].toArray().contains("gallery"));

  // A folder rescan and a delete; the batches may come in any order, the disk decides.
  ASSERT_TRUE(fixtures::writeJpeg(root + "/sub/c.jpg", 16, 16));
  QFile::remove(root + "/b.jpg");
  post("api/watcher/events", {{"paths", QJsonArray{root + "/b.jpg"}}, {"rescan_dirs", QJsonArray{root + "/sub"}}});
  post("api/watcher/events", {{"paths", QJsonArray{root + "/b.jpg"}}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/sub/c.jpg", 1}}));

  // The dropped mark reconciles the whole root.
  post("api/watcher/events", {{"paths", QJsonArray{}}, {"rescan_dirs", QJsonArray{}}, {"dropped", true}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 1}, {root + "/sub/c.jpg", 1}}));
}

TEST_F(WatcherRoutesTest, ReconcileAndVolumeEventsFollowAvailability) {
  EXPECT_EQ(post("api/watcher/reconcile", {{"reason", "startup"}}).status, 200);
  ASSERT_TRUE(settled());
  ASSERT_EQ(files().size(), 1u);

  const qint64 before = get("api/watcher/status")["db_revision"].toInteger();
  EXPECT_EQ(post("api/watcher/volume-event", {{"event_type", "unmount"}, {"volume_name", "vol"}, {"mount_path", volume}})
                .status,
            200);
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 0}}));
  EXPECT_EQ(get("api/watcher/roots")["roots"].toArray()[0].toObject()["availability"], "offline");
  EXPECT_GT(get("api/watcher/status")["db_revision"].toInteger(), before);

  // Back again: online, and a new file on the volume is found by the reconcile that follows.
  ASSERT_TRUE(fixtures::writeJpeg(root + "/new.jpg", 16, 16));
  post("api/watcher/volume-event", {{"event_type", "mount"}, {"volume_name", "vol"}, {"mount_path", volume}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 1}, {root + "/new.jpg", 1}}));
  EXPECT_EQ(get("api/watcher/roots")["roots"].toArray()[0].toObject()["availability"], "online");

  // A root whose folder is gone is not emptied by a scoped reconcile: it goes offline.
  ASSERT_TRUE(QDir().rename(volume, tmp.path() + "/away"));
  post("api/watcher/reconcile", {{"reason", "drive_scan"}, {"scope_paths", QJsonArray{volume}}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 0}, {root + "/new.jpg", 0}}));
}

TEST_F(WatcherRoutesTest, NothingBehindAFolderLinkIsIndexedTrashedOrKept) {
  const QString outside = tmp.path() + "/outside";
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/x.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/y.jpg", 16, 16));
  ASSERT_TRUE(QFile::link(outside, root + "/linkdir"));
  const auto nothingOutside = [&] {
    for (const auto& [path, online] : files()) {
      if (path.contains("linkdir") || path.startsWith(outside)) return false;
    }
    return true;
  };

  post("api/watcher/events", {{"paths", QJsonArray{root + "/linkdir/x.jpg", root + "/linkdir"}},
                              {"rescan_dirs", QJsonArray{root + "/linkdir"}}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());

  // An entry a watcher once took in that way: a scan of the root drops it, and the Trash
  // refuses to move the file it leads to.
  const auto poison = [&] {
    db.write([&](orvane::Connection& c) {
      c.prepare("INSERT OR IGNORE INTO files (path, name, ext, dir, group_key, size, mtime, stack_id, indexed_at) "
                "VALUES (?1, 'y.jpg', 'jpg', ?2, ?1, 1, 0, 's', 0)")
          .bind(1, (root + "/linkdir/y.jpg").toStdString())
          .bind(2, (root + "/linkdir").toStdString())
          .run();
    });
  };
  poison();
  const HttpReply trashed = post("api/macos/trash", {{"file_paths", QJsonArray{root + "/linkdir/y.jpg"}}});
  EXPECT_EQ(trashed.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(trashed.body).object()["trashed_count"].toInt(), 0) << trashed.body.toStdString();
  EXPECT_TRUE(QFile::exists(outside + "/y.jpg"));

  post("api/watcher/reconcile", {{"reason", "startup"}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());
  EXPECT_EQ(files().count(root + "/a.jpg"), 1u);

  poison();
  post("api/watcher/events", {{"rescan_dirs", QJsonArray{root + "/linkdir"}}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());
}

TEST_F(WatcherRoutesTest, MalformedBodiesAreRefused) {
  const std::pair<const char*, QJsonObject> cases[] = {
      {"api/watcher/roots/register", {{"root_path", "relative/dir"}}},
      {"api/watcher/roots/register", {{"root_path", root}, {"mode", 3}}},
      {"api/watcher/volume-event", {{"event_type", "eject"}, {"volume_name", "v"}, {"mount_path", "/mnt/v"}}},
      {"api/watcher/volume-event", {{"event_type", "mount"}, {"volume_name", "v"}, {"mount_path", ""}}},
      {"api/watcher/events", {{"paths", root}}},
      {"api/watcher/events", {{"paths", QJsonArray{1}}}},
      {"api/watcher/events", {{"dropped", "yes"}}},
      {"api/watcher/reconcile", {{"scope_paths", "x"}}},
      {"api/watcher/events", {{"paths", QJsonArray{root + "/../a.jpg"}}}},
      {"api/watcher/events", {{"rescan_dirs", QJsonArray{root + "/sub/.."}}}},
      {"api/watcher/events", {{"paths", QJsonArray{root + QChar(0) + "/../a.jpg"}}}},
      {"api/watcher/roots/register", {{"root_path", root + "/../.."}}},
  };
  for (const auto& [path, body] : cases) {
    EXPECT_EQ(post(path, body).status, 400) << path << " " << QJsonDocument(body).toJson().toStdString();
  }
}

}  // namespace
