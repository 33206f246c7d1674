/*
 * Exercises the watcher routes over real HTTP: a server on a loopback port, run by its own thread,
 * works on an SQLite index in a temporary folder. The tests change photos on disk, post events,
 * reconciles or volume events, and wait until the status no longer reports reconciling. They then
 * compare the rows read straight from the database with what the disk holds. The mount table is an
 * ordinary file the tests rewrite, so volumes come and go without anything being mounted.
 */
#include "base/Volumes.h"
#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "jobs/JobRegistry.h"
#include "routes/Routes.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"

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
    // The test's folder stands for where desktops mount volumes; none is mounted yet.
    mount({});
    // The sources are static and so outlive this fixture object; TearDown replaces them, since
    // these paths lead into a folder that goes away with the test.
    orvane::Volumes::setSources({.mountInfo = (tmp.path() + "/mountinfo").toStdString(),
                                 .userFolders = {(tmp.path() + "/").toStdString()}});
    // Routes go in before the server listens, and binding comes before the thread starts, because
    // url() needs the port for the trusted origin and for every request after it.
    orvane::installRoutes(server.routes(), context);
    port = server.bindToAnyPort();
    ASSERT_GT(port, 0);
    ServiceOrigin::trust(url(QString()));  // our own service, no engine to prove it
    thread = std::thread([this] { server.listenAfterBind(); });
    volume = tmp.path() + "/vol";
    root = volume + "/DCIM";
    // The photo is there before its root is registered, yet registering does not index it: tests
    // that need a.jpg in the index post a reconcile first.
    ASSERT_TRUE(fixtures::writeJpeg(root + "/a.jpg", 16, 16));
    ASSERT_EQ(post("api/watcher/roots/register", {{"root_path", root}, {"mode", "custom"}, {"label", "DCIM"}}).status,
              200);
  }
  void TearDown() override {
    // Stopping lets listenAfterBind() return, which the join waits for. The sources change only
    // after that, when the server thread is gone.
    server.stop();
    thread.join();
    orvane::Volumes::setSources({});
  }
  // The mount table with these volumes mounted.
  void mount(const QStringList& points) {
    // The root file system is listed even when no volume is, and its id 28 is the parent of each
    // volume line. The second volume (i = 1) becomes "91 28 8:33 / <point> rw,nosuid - exfat
    // /dev/fake-sd1 rw", as 90 + 1 = 91 and 17 + 16 * 1 = 33; ids and device numbers thus stay
    // distinct.
    QByteArray table = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    for (int i = 0; i < points.size(); ++i) {
      table += QByteArray::number(90 + i) + " 28 8:" + QByteArray::number(17 + 16 * i) + " / " + points[i].toUtf8() +
               " rw,nosuid - exfat /dev/fake-sd" + QByteArray::number(i) + " rw\n";
    }
    ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/mountinfo", table));
  }
  QStringList availability() {
    QStringList list;
    for (const auto& r : get("api/watcher/roots")["roots"].toArray()) list << r.toObject()["availability"].toString();
    return list;
  }

  // Static because it runs while the member server is being initialized. The folder is made first
  // so that the token has a place to be stored.
  static std::string clientToken() {
    QDir().mkpath(Paths::serviceDataDir());
    return orvane::AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString());
  }
  QUrl url(const QString& path) const {
    return ServiceHttp::endpoint(QUrl(QString("http://127.0.0.1:%1").arg(port)), path);
  }
  // Hands back the whole reply, so that tests can check refusals; get() below expects status 200
  // instead and returns just the body.
  HttpReply post(const QString& path, const QJsonObject& body) { return await(ServiceHttp::postJson(url(path), body, 12s)); }
  QJsonObject get(const QString& path) {
    const HttpReply reply = await(ServiceHttp::get(url(path), 8s));
    EXPECT_EQ(reply.status, 200);
    return QJsonDocument::fromJson(reply.body).object();
  }
  // Can be called right after a post: accepted work counts as reconciling from the moment the
  // reply arrives, so this does not return true before the work has begun. False means it was
  // still busy after 10 seconds.
  bool settled() {
    return runUntil([&] { return !get("api/watcher/status")["reconciling"].toBool(); }, 10s);
  }
  // path -> online, for the indexed files.
  std::map<QString, int> files() {
    // Reads the table itself, not a route, so rows of offline files show up too, with 0. A file
    // missing from the map is not indexed at all.
    std::map<QString, int> result;
    auto st = db.reader().prepare("SELECT path, online FROM files ORDER BY path");
    while (st.step()) result[QString::fromStdString(st.text(0))] = static_cast<int>(st.int64(1));
    return result;
  }

  // The order of these members matters: the database lies in tmp, the context is built from db and
  // jobs, and server and thread come after them. Destruction runs the other way, so the folder is
  // removed last.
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
  std::atomic<bool> release{false}, holding{false};
  // Occupies the index's writer until release is set. The holding flag tells the test that the
  // writer is really taken; without it the events below could be finished before the status is
  // asked for.
  std::thread blocker([&] {
    db.write([&](orvane::Connection&) {
      holding = true;
      while (!release) std::this_thread::sleep_for(2ms);
    });
  });
  // The blocker has to be released and joined before FAIL() returns, as destroying a std::thread
  // that is still joinable ends the whole process.
  if (!runUntil([&] { return holding.load(); })) {
    release = true;
    blocker.join();
    FAIL() << "the index's writer was never taken";
  }
  ASSERT_TRUE(fixtures::writeJpeg(root + "/b.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(tmp.path() + "/outside.jpg", 16, 16));
  // One good path, one without a file and one outside the root: the batch as a whole is accepted,
  // and just b.jpg reaches the index.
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
  // The deleted b.jpg is named in both batches, so its row must go whichever runs first, while
  // c.jpg is found through its folder alone. The second body leaves out rescan_dirs and dropped,
  // which is allowed.
  post("api/watcher/events", {{"paths", QJsonArray{root + "/b.jpg"}}, {"rescan_dirs", QJsonArray{root + "/sub"}}});
  post("api/watcher/events", {{"paths", QJsonArray{root + "/b.jpg"}}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/sub/c.jpg", 1}}));

  // The dropped mark reconciles the whole root.
  post("api/watcher/events", {{"paths", QJsonArray{}}, {"rescan_dirs", QJsonArray{}}, {"dropped", true}});
  ASSERT_TRUE(settled());
  // No event ever named a.jpg, so its appearance here shows that the whole root was scanned.
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 1}, {root + "/sub/c.jpg", 1}}));
}

TEST_F(WatcherRoutesTest, ReconcileAndVolumeEventsFollowAvailability) {
  EXPECT_EQ(post("api/watcher/reconcile", {{"reason", "startup"}}).status, 200);
  ASSERT_TRUE(settled());
  ASSERT_EQ(files().size(), 1u);

  const qint64 before = get("api/watcher/status")["db_revision"].toInteger();
  // The files are still on disk, so the event alone takes them offline. The checks that follow do
  // not wait for settled(): rows, availability and revision have changed by the time the reply
  // arrives. The row is kept with online = 0, not deleted.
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
  // The scope is the volume, the parent of the registered root. Both rows survive and go from 1 to
  // 0.
  post("api/watcher/reconcile", {{"reason", "drive_scan"}, {"scope_paths", QJsonArray{volume}}});
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 0}, {root + "/new.jpg", 0}}));
}

TEST_F(WatcherRoutesTest, NothingBehindAFolderLinkIsIndexedTrashedOrKept) {
  const QString outside = tmp.path() + "/outside";
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/x.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/y.jpg", 16, 16));
  ASSERT_TRUE(QFile::link(outside, root + "/linkdir"));
  // Looks for both spellings of an outside file: the path through the link and the path of the
  // link's target.
  const auto nothingOutside = [&] {
    for (const auto& [path, online] : files()) {
      if (path.contains("linkdir") || path.startsWith(outside)) return false;
    }
    return true;
  };

  // Tries three ways in: a file below the link, the link as a changed path, and the link as a
  // folder to rescan.
  post("api/watcher/events", {{"paths", QJsonArray{root + "/linkdir/x.jpg", root + "/linkdir"}},
                              {"rescan_dirs", QJsonArray{root + "/linkdir"}}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());

  // An entry a watcher once took in that way: a scan of the root drops it, and the Trash
  // refuses to move the file it leads to.
  const auto poison = [&] {
    // Writes the row directly, since the routes would not take it in. The path (?1) serves as
    // group_key as well, and OR IGNORE lets the insert pass if the row already exists.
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
  // The refusal shows in the count, not in the status, which is still 200. The file does exist
  // behind the link, so a count of 0 does not come from a missing file.
  EXPECT_EQ(QJsonDocument::fromJson(trashed.body).object()["trashed_count"].toInt(), 0) << trashed.body.toStdString();
  EXPECT_TRUE(QFile::exists(outside + "/y.jpg"));

  post("api/watcher/reconcile", {{"reason", "startup"}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());
  // a.jpg being indexed proves that the scan did run, so the missing link entry was dropped by it.
  EXPECT_EQ(files().count(root + "/a.jpg"), 1u);

  // The reconcile has removed the row, so it is put back to check that a rescan of just the link
  // drops it too.
  poison();
  post("api/watcher/events", {{"rescan_dirs", QJsonArray{root + "/linkdir"}}});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(nothingOutside());
}

// Only a volume's events move roots offline and back: "/" or the home folder named as one
// would take every root offline.
TEST_F(WatcherRoutesTest, VolumeEventsNameOnlyAMountedVolumeOrARootsVolume) {
  const QString cards = tmp.path() + "/cards";
  ASSERT_TRUE(fixtures::writeJpeg(cards + "/CARD/DCIM/b.jpg", 16, 16));
  ASSERT_TRUE(QDir().mkpath(cards + "/BLANK"));
  // CARD holds a registered root and BLANK none, while the fixture's own volume is left out of the
  // table: its root makes it known without a mount.
  mount({cards + "/CARD", cards + "/BLANK"});
  ASSERT_EQ(post("api/watcher/roots/register", {{"root_path", cards + "/CARD/DCIM"}}).status, 200);
  post("api/watcher/reconcile", {{"reason", "startup"}});
  ASSERT_TRUE(settled());
  const auto allOnline = std::map<QString, int>{{root + "/a.jpg", 1}, {cards + "/CARD/DCIM/b.jpg", 1}};
  ASSERT_EQ(files(), allOnline);

  // Each named by a mount and then an unmount: one let through leaves the roots offline.
  const auto refused = [&](const QStringList& paths) {
    // Expects status 400 with a detail that mentions mount_path, then checks that neither rows nor
    // availability have moved.
    for (const QString& path : paths) {
      for (const char* type : {"mount", "unmount"}) {
        SCOPED_TRACE((path + " " + type).toStdString());
        const HttpReply reply =
            post("api/watcher/volume-event", {{"event_type", type}, {"volume_name", "v"}, {"mount_path", path}});
        EXPECT_EQ(reply.status, 400);
        EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object()["detail"].toString().contains("mount_path"));
      }
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(files(), allOnline);
    EXPECT_EQ(availability(), (QStringList{"online", "online"}));
  };
  const QStringList nowhere = {
      "/",
      QDir::homePath(),
      tmp.path(),                 // holds the volumes, is none
      root + "/sub",              // on a volume, but holds no root
      tmp.path() + "/elsewhere",  // where a volume might be, holding no root
  };
  refused(nowhere + QStringList{cards});  // it holds a root, but volumes are still mounted in it
  EXPECT_EQ(post("api/watcher/volume-event", {{"event_type", "unmount"}, {"volume_name", "v"}, {"mount_path", cards + "/BLANK"}})
                .status,
            200);  // mounted, though it holds no root

  // Unplugged: the cards' volumes are known by their roots alone.
  mount({});
  // BLANK was accepted while mounted and is refused now, as no root vouches for it. The check
  // inside also shows that its earlier unmount took no root offline.
  refused(nowhere + QStringList{cards + "/BLANK"});
  // CARD is given with a trailing slash, which must still match the volume of its root.
  for (const QString& path : {cards + "/CARD/", volume}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(post("api/watcher/volume-event", {{"event_type", "unmount"}, {"volume_name", "v"}, {"mount_path", path}}).status,
              200);
  }
  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/a.jpg", 0}, {cards + "/CARD/DCIM/b.jpg", 0}}));
  EXPECT_EQ(availability(), (QStringList{"offline", "offline"}));
}

TEST_F(WatcherRoutesTest, MalformedBodiesAreRefused) {
  // Wrong types, a relative or empty path, an unknown event type and ".." are each refused. That
  // holds even for root + "/sub/..", which would resolve to the root itself. In the path with the
  // NUL, a C string would end at the root and hide the ".." behind it.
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
    // Several cases share a route, so the message prints the body as well to tell them apart.
    EXPECT_EQ(post(path, body).status, 400) << path << " " << QJsonDocument(body).toJson().toStdString();
  }
}

}  // namespace
