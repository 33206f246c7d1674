#include "index/Indexer.h"
#include "index/Scanner.h"
#include "jobs/JobRegistry.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class IndexerVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(service.start());
  }

  HttpReply post(const QString& path, const QJsonObject& body) {
    return await(ServiceHttp::postJson(service.url(path), body, 12s));
  }
  void registerRoot(const QString& path) {
    const QJsonObject body{{"root_path", path}, {"mode", "custom"}, {"label", QFileInfo(path).fileName()}};
    ASSERT_EQ(post("api/watcher/roots/register", body).status, 200);
  }
  QJsonObject get(const QString& path, const ServiceHttp::Query& query = {}) {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.url({}), path, query), 8s));
    EXPECT_EQ(reply.status, 200) << path.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  // A full reconciliation of every root, as after start-up or wake, waited out.
  void reconcile() {
    ASSERT_EQ(post("api/watcher/reconcile", {{"reason", "startup"}}).status, 200);
    ASSERT_TRUE(runUntil([&] { return !get("api/watcher/status")["reconciling"].toBool(); }));
  }
  // path -> online, for every indexed file.
  std::map<QString, int> files() {
    std::map<QString, int> result;
    auto st = service.db.reader().prepare("SELECT path, online FROM files");
    while (st.step()) result[QString::fromStdString(st.text(0))] = static_cast<int>(st.int64(1));
    return result;
  }
  // The display files the gallery shows with "online_only", sorted.
  QStringList onlineGallery() {
    QStringList paths;
    const QJsonObject page = get("api/gallery", {{"limit", "120"}, {"online_only", "1"}});
    for (const auto& stack : page["stacks"].toArray()) {
      paths << stack.toObject()["display_photo"].toObject()["file_path"].toString();
    }
    paths.sort();
    return paths;
  }

  // root -> availability.
  std::map<QString, QString> roots() {
    std::map<QString, QString> result;
    for (const auto& root : get("api/watcher/roots")["roots"].toArray()) {
      const QJsonObject item = root.toObject();
      result[item["root_path"].toString()] = item["availability"].toString();
    }
    return result;
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
};

// A root that holds a card's mount point (a custom root such as /mnt), with the card also a
// root of its own (as a full-disk scan makes it): unplugging the card must not take its
// photos out of the library. The card is a tmpfs moved
// between a staging folder and its mount point, so it leaves and returns with the same files
// and times. Needs the right to mount; skipped where that is not given.
TEST_F(IndexerVolumeTest, CardInsideARootGoesOfflineWhenUnpluggedAndComesBackOnline) {
  const QString home = QStringLiteral("/mnt/orvane-indexer-%1").arg(::getpid());
  const QString card = home + "/card";
  const QString stage = tmp.path() + "/stage";
  if (!QDir().mkpath(card) || !QDir().mkpath(stage)) GTEST_SKIP() << "cannot create " << card.toStdString();
  const auto cleanup = qScopeGuard([&] {
    ::umount2(card.toUtf8().constData(), MNT_DETACH);
    ::umount2(stage.toUtf8().constData(), MNT_DETACH);
    QDir(home).removeRecursively();
  });
  const auto move = [](const QString& from, const QString& to) {
    return ::mount(from.toUtf8().constData(), to.toUtf8().constData(), nullptr, MS_MOVE, nullptr) == 0;
  };
  if (::mount("tmpfs", stage.toUtf8().constData(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  ASSERT_TRUE(fixtures::writeJpeg(stage + "/DCIM/IMG_1.JPG", 32, 24));
  ASSERT_TRUE(fixtures::writeJpeg(stage + "/DCIM/IMG_2.JPG", 32, 24));
  if (!move(stage, card)) GTEST_SKIP() << "moving a mount is not permitted here";
  ASSERT_TRUE(fixtures::writeJpeg(home + "/local.jpg", 32, 24));
  ASSERT_TRUE(fixtures::writeJpeg(home + "/deleted.jpg", 32, 24));
  const QString one = card + "/DCIM/IMG_1.JPG";
  const QString two = card + "/DCIM/IMG_2.JPG";

  // A plain folder under /mnt is no user volume, so no request may make it a root; a root an
  // older version took is still kept in step.
  orvane::Indexer(service.db, service.context.dataDir).registerRoot(home.toStdString(), "custom", "home");
  registerRoot(card);
  reconcile();
  ASSERT_EQ(files(), (std::map<QString, int>{{home + "/local.jpg", 1}, {home + "/deleted.jpg", 1}, {one, 1}, {two, 1}}));

  // Unplugged, with no volume event (the service was not told): the card's photos stay,
  // offline, while a photo really deleted from the root's own disk leaves.
  ASSERT_TRUE(move(card, stage));
  ASSERT_TRUE(QFile::remove(home + "/deleted.jpg"));
  reconcile();
  const std::map<QString, int> unplugged{{home + "/local.jpg", 1}, {one, 0}, {two, 0}};
  EXPECT_EQ(files(), unplugged);
  EXPECT_EQ(onlineGallery(), QStringList{home + "/local.jpg"});
  EXPECT_EQ(roots(), (std::map<QString, QString>{{home, "online"}, {card, "offline"}}));

  // The watcher's own reports of the empty mount point change nothing either.
  ASSERT_EQ(post("api/watcher/events", {{"paths", QJsonArray{one}}, {"rescan_dirs", QJsonArray{card}}}).status, 200);
  ASSERT_TRUE(runUntil([&] { return !get("api/watcher/status")["reconciling"].toBool(); }));
  EXPECT_EQ(files(), unplugged);

  // Plugged in again after one photo was deleted elsewhere: the unchanged one is online
  // again without being read anew, the deleted one leaves.
  ASSERT_TRUE(QFile::remove(stage + "/DCIM/IMG_2.JPG"));
  ASSERT_TRUE(move(stage, card));
  reconcile();
  EXPECT_EQ(files(), (std::map<QString, int>{{home + "/local.jpg", 1}, {one, 1}}));
  EXPECT_EQ(onlineGallery(), (QStringList{one, home + "/local.jpg"}));
  EXPECT_EQ(roots(), (std::map<QString, QString>{{home, "online"}, {card, "online"}}));
}

// Which folders a walk enters decides which roots a reconciliation may leave to the walk of
// a root that holds them.
TEST(IndexerWalkTest, AWalkReachesOnlyTheFoldersItEnters) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/root";
  for (const char* folder : {"/a/b", "/.hidden/b", "/excluded/b", "/target/b"}) {
    ASSERT_TRUE(QDir().mkpath(root + folder));
  }
  ASSERT_TRUE(QFile::link(root + "/target", root + "/link"));
  const orvane::Scanner scanner({(root + "/excluded").toStdString()});
  const std::map<QString, bool> cases{{root + "/a", true},         {root + "/a/b", true},
                                      {root, false},               {tmp.path() + "/rootless", false},
                                      {root + "/.hidden/b", false}, {root + "/excluded/b", false},
                                      {root + "/link/b", false},   {root + "/missing", false}};
  for (const auto& [folder, reached] : cases) {
    EXPECT_EQ(scanner.reaches(root.toStdString(), folder.toStdString()), reached) << folder.toStdString();
  }
}

// Files that vanish after the walk found them, before their batch is written: a changed file
// leaves the index in that same scan, a new one never enters it. The database's write lock
// holds the scan between its walk and its write while the files are deleted.
TEST_F(IndexerVolumeTest, FilesVanishingBetweenWalkAndWriteLeaveInTheSameScan) {
  const QString root = tmp.path() + "/Photos";
  ASSERT_TRUE(fixtures::writeJpeg(root + "/changed.jpg", 32, 24));
  ASSERT_TRUE(fixtures::writeJpeg(root + "/kept.jpg", 32, 24));
  orvane::Indexer indexer(service.db, service.context.dataDir);
  ASSERT_EQ(indexer.scanRoot(root.toStdString(), nullptr).added, 2);
  ASSERT_TRUE(fixtures::writeJpeg(root + "/changed.jpg", 64, 48));
  ASSERT_TRUE(fixtures::writeJpeg(root + "/new.jpg", 32, 24));

  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    service.db.write([&](orvane::Connection&) {
      locked.set_value();
      release.get_future().wait();
    });
  });
  locked.get_future().wait();
  orvane::Job job("vanish", "scan", nlohmann::json::object());
  orvane::IndexSummary summary;
  std::thread scan([&] { summary = indexer.scanRoot(root.toStdString(), &job); });
  const bool walked = runUntil([&] { return job.toJson()["total"] == 3; });
  const bool removed = QFile::remove(root + "/changed.jpg") && QFile::remove(root + "/new.jpg");
  release.set_value();
  holder.join();
  scan.join();
  ASSERT_TRUE(walked && removed);

  EXPECT_EQ(files(), (std::map<QString, int>{{root + "/kept.jpg", 1}}));
  EXPECT_EQ(summary.added, 0);
  EXPECT_EQ(summary.removed, 1);
  EXPECT_EQ(summary.unreadable, 0);
}

}  // namespace
