// Which folders a real service takes from a request, and which files it then shows or moves.
#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include "core/Paths.h"
#include "index/Database.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace {

class ServiceConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    home = Paths::home();
    outside = TestEnvironment::root() + "/outside";  // beside the home folder
    ASSERT_TRUE(QDir().mkpath(outside));
  }
  // The service's index outlives it: a root of one test is no root of the next.
  void TearDown() override {
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([](orvane::Connection& c) { c.prepare("DELETE FROM roots").run(); });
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
  int observations(const QString& path) const {
    const auto res = client().Get("/api/scene/observations", {{"path", path.toStdString()}}, httplib::Headers{});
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

// A whole-home scan makes the home folder a root; the Trash folders and the service's own
// folders in it are still none of the library's: nothing there is shown, read, opened or
// written to.
TEST_F(ServiceConfinementTest, AHomeRootReachesNoTrashNorTheServicesFolders) {
  const QString uid = QString::number(::getuid());
  const QString trash = home + "/.local/share/Trash/files";
  const QString volumeTrash = home + "/Card/.Trash-" + uid + "/files";
  const QString sharedTrash = home + "/Card/.Trash/" + uid + "/files";
  const QString source = home + "/Pictures/Trip";
  ASSERT_TRUE(fixtures::writeJpeg(source + "/shown.jpg", 96, 64));
  const QStringList kept = {trash + "/x.jpg", volumeTrash + "/x.jpg", sharedTrash + "/x.jpg",
                            service.dataDir() + "/x.jpg", home + "/.cache/Orvane/x.jpg"};
  for (const QString& file : kept) ASSERT_TRUE(fixtures::writeJpeg(file, 96, 64)) << file.toStdString();
  ASSERT_TRUE(QFile::link(trash, home + "/Pictures/bin"));
  const auto removeLink = qScopeGuard([&] { QFile::remove(home + "/Pictures/bin"); });
  const QStringList trashed = QDir(trash).entryList(QDir::Files);
  const auto removeOwn = qScopeGuard([&] { QFile::remove(service.dataDir() + "/x.jpg"); });
  ASSERT_EQ(status("/api/watcher/roots/register", {{"root_path", home}, {"mode", "full_mac"}}), 200);

  EXPECT_EQ(thumbnail(source + "/shown.jpg"), 200);
  EXPECT_EQ(observations(source + "/shown.jpg"), 200);
  EXPECT_EQ(status("/api/macos/open", {{"file_path", source + "/shown.jpg"}, {"app_bundle_path", "/nowhere.desktop"}}),
            400);  // past the guard: no such application
  for (const QString& file : kept + QStringList{home + "/Pictures/bin/x.jpg"}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(thumbnail(file), 403);
    EXPECT_EQ(observations(file), 403);
    EXPECT_EQ(status("/api/macos/open", {{"file_path", file}, {"app_bundle_path", "/nowhere.desktop"}}), 403);
  }
  for (const QString& target : {trash, volumeTrash, home + "/Pictures/bin", service.dataDir()}) {
    SCOPED_TRACE(target.toStdString());
    const auto plan = client().Get("/api/folders/merge/plan",
                                   {{"target_folder", target.toStdString()}, {"source_folder", source.toStdString()}},
                                   httplib::Headers{});
    EXPECT_EQ(plan ? plan->status : 0, 403);
    EXPECT_EQ(status("/api/folders/merge/start", {{"target_folder", target}, {"source_folder", source}}), 403);
    EXPECT_EQ(status("/api/folders/merge/start", {{"target_folder", source}, {"source_folder", target}}), 403);
  }
  EXPECT_EQ(QDir(trash).entryList(QDir::Files), trashed);
  EXPECT_EQ(QDir(volumeTrash).entryList(QDir::Files), QStringList{"x.jpg"});
  EXPECT_TRUE(QFileInfo::exists(source + "/shown.jpg"));
}

// A root is judged by where it leads on each request: a root chosen as a link and pointed
// elsewhere since (beside the home folder, at a system folder) shows nothing there, and makes
// no folder there a user place.
TEST_F(ServiceConfinementTest, ARootLinkPointedElsewhereSinceLeadsNowhere) {
  const QString real = home + "/Albums/Real";
  const QString link = home + "/Albums/Link";
  ASSERT_TRUE(fixtures::writeJpeg(real + "/a.jpg", 96, 64));
  ASSERT_TRUE(fixtures::writeJpeg(outside + "/a.jpg", 96, 64));
  ASSERT_TRUE(QDir().mkpath(outside + "/sub"));
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(real, link));
  const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
  ASSERT_EQ(status("/api/watcher/roots/register", {{"root_path", link}}), 200);
  EXPECT_EQ(thumbnail(link + "/a.jpg"), 200);

  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(outside, link));
  EXPECT_EQ(thumbnail(link + "/a.jpg"), 403);
  EXPECT_EQ(thumbnail(outside + "/a.jpg"), 403);
  EXPECT_EQ(observations(outside + "/a.jpg"), 403);
  for (const QString& folder : {link + "/sub", outside + "/sub"}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(status("/api/watcher/roots/register", {{"root_path", folder}}), 403);
    EXPECT_EQ(status("/api/scan/start", {{"scan_mode", "custom"}, {"folder_path", folder}}), 403);
  }

  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link("/usr/share", link));
  EXPECT_EQ(status("/api/watcher/roots/register", {{"root_path", link + "/doc"}}), 403);
  EXPECT_EQ(roots(), QStringList{link});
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
