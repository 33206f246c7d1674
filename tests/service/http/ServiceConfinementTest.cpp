// Which folders a real service takes from a request, and which files it then shows or moves.
#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include "core/Paths.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ServiceConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    home = Paths::home();
    outside = TestEnvironment::root() + "/outside";  // beside the home folder
    ASSERT_TRUE(QDir().mkpath(outside));
  }

  httplib::Result post(const std::string& endpoint, const QJsonObject& body) const {
    return client().Post(endpoint, QJsonDocument(body).toJson().toStdString(), "application/json");
  }
  int status(const std::string& endpoint, const QJsonObject& body) const {
    const auto res = post(endpoint, body);
    return res ? res->status : 0;
  }
  QJsonObject json(const httplib::Result& res) const {
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
  }
  int thumbnail(const QString& path) const {
    const auto res = client().Get("/api/thumbnail", {{"path", path.toStdString()}, {"size", "240"}}, httplib::Headers{});
    return res ? res->status : 0;
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service.port());
    c.set_default_headers({{"X-Orvane-Token", service.token().toStdString()}});
    c.set_read_timeout(60, 0);
    return c;
  }
  QStringList roots() const {
    QStringList list;
    const auto res = client().Get("/api/watcher/roots");
    for (const auto& root : json(res).value("roots").toArray()) list << root.toObject().value("root_path").toString();
    return list;
  }

  CoreServiceProcess service;
  QString home;
  QString outside;
};

TEST_F(ServiceConfinementTest, RootsAndAnalysedFoldersAreTheUsersOwnFolders) {
  ASSERT_TRUE(QDir().mkpath(home + "/.local/share/Trash/files"));
  ASSERT_TRUE(QDir().mkpath(home + "/Pictures/Trip"));
  for (const QString& folder : {QString("/"), QString("/proc"), QString("/sys"), QString("/dev"), QString("/dev/shm"),
                                outside, home + "/.local/share/Trash", service.dataDir()}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(status("/api/scan/start", {{"scan_mode", "custom"}, {"folder_path", folder}}), 403);
    EXPECT_EQ(status("/api/watcher/roots/register", {{"root_path", folder}}), 403);
    EXPECT_EQ(status("/api/bursts/from_folder", {{"folder_path", folder}}), 403);
  }
  EXPECT_TRUE(roots().isEmpty());

  EXPECT_EQ(status("/api/watcher/roots/register", {{"root_path", home + "/Pictures/Trip"}}), 200);
  EXPECT_EQ(status("/api/bursts/from_folder", {{"folder_path", home + "/Pictures"}}), 200);
  EXPECT_EQ(roots(), QStringList{home + "/Pictures/Trip"});
}

TEST_F(ServiceConfinementTest, AnAnalysedFolderLetsOnlyItsPhotosBeShownOrMovedToTheTrash) {
  const QString card = home + "/Card/DCIM";
  for (const char* subSec : {"1", "5"}) {
    ASSERT_TRUE(fixtures::writeJpeg(card + "/" + (QString(subSec) == "1" ? "A.JPG" : "B.JPG"), 96, 64,
                                    {.dateTimeOriginal = "2024:02:02 08:00:00", .model = "EOS R5", .subSecTimeOriginal = subSec}));
  }
  ASSERT_TRUE(fixtures::writeJpeg(card + "/plain.jpg", 96, 64));  // no camera, no time: not a burst frame
  ASSERT_TRUE(fixtures::writeFile(card + "/notes.txt", "not a photo"));
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/far.jpg", 96, 64));
  ASSERT_TRUE(QFile::link(outside + "/far.jpg", card + "/link.jpg"));

  ASSERT_EQ(status("/api/bursts/from_folder", {{"folder_path", home + "/Card"}}), 200);
  for (const char* name : {"notes.txt", "plain.jpg", "link.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(thumbnail(card + "/" + name), 403);
    EXPECT_EQ(status("/api/macos/trash", {{"file_paths", QJsonArray{card + "/" + name}}}), 403);
    EXPECT_TRUE(QFileInfo::exists(card + "/" + name));
  }
  // The analysis's own photos may be shown and moved; one stranger refuses the whole request.
  EXPECT_EQ(thumbnail(card + "/A.JPG"), 200);
  EXPECT_EQ(status("/api/macos/trash", {{"file_paths", QJsonArray{card + "/A.JPG", card + "/notes.txt"}}}), 403);
  EXPECT_TRUE(QFileInfo::exists(card + "/A.JPG"));
  const QJsonObject moved = json(post("/api/macos/trash", {{"file_paths", QJsonArray{card + "/A.JPG"}}}));
  EXPECT_EQ(moved.value("trashed_count").toInt(), 1);
  EXPECT_FALSE(QFileInfo::exists(card + "/A.JPG"));
  EXPECT_TRUE(QFileInfo::exists(outside + "/far.jpg"));
}

TEST_F(ServiceConfinementTest, ACullPhotoSwappedForALinkLeadingOutIsNotServed) {
  const QString shoot = home + "/Shoot";
  ASSERT_TRUE(fixtures::writeJpeg(shoot + "/A.JPG", 60, 40, {.dateTimeOriginal = "2024:05:01 10:00:00"}));
  ASSERT_TRUE(fixtures::writeJpeg(shoot + "/B.JPG", 60, 40, {.dateTimeOriginal = "2024:05:01 10:00:05"}));
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/private.jpg", 80, 50));
  const QJsonObject session = json(post("/api/cull/sessions", {{"folder_path", shoot}, {"limit", 100}}));
  const std::string id = session.value("id").toString().toStdString();
  ASSERT_FALSE(id.empty()) << QJsonDocument(session).toJson().toStdString();

  auto photo = [&](const QString& path) {
    const auto res = client().Get("/api/cull/session/" + id + "/photo", {{"path", path.toStdString()}}, httplib::Headers{});
    return res ? res->status : 0;
  };
  EXPECT_EQ(photo(shoot + "/A.JPG"), 200);
  ASSERT_TRUE(QFile::remove(shoot + "/B.JPG"));
  ASSERT_TRUE(QFile::link(outside + "/private.jpg", shoot + "/B.JPG"));
  EXPECT_EQ(photo(shoot + "/B.JPG"), 403);
  // A link that stays in the folder still shows its photo.
  ASSERT_TRUE(QFile::remove(shoot + "/B.JPG"));
  ASSERT_TRUE(QFile::link(shoot + "/A.JPG", shoot + "/B.JPG"));
  EXPECT_EQ(photo(shoot + "/B.JPG"), 200);
}

// The kernel's queue of connections not yet accepted is as long as the system allows, so a
// crowd of clients connecting at once is not turned away.
TEST_F(ServiceConfinementTest, TheListeningQueueIsTheSystemsLongest) {
  int system = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> system;
  ASSERT_GT(system, 0);
  QProcess ss;
  ss.start("ss", {"-Hltn", QString("sport = :%1").arg(service.port())});
  if (!ss.waitForFinished(5000) || ss.exitCode() != 0) GTEST_SKIP() << "ss cannot list sockets here";
  // State, Recv-Q, Send-Q (the queue's length for a listening socket), local and peer address.
  const QStringList fields = QString::fromUtf8(ss.readAllStandardOutput()).simplified().split(' ');
  ASSERT_GE(fields.size(), 3) << fields.join(' ').toStdString();
  EXPECT_EQ(fields[2].toInt(), system);
}

}  // namespace
