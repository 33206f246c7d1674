#include "base/WriteClaim.h"
#include "index/Indexer.h"
#include "index/Revision.h"
#include "journal/Operations.h"
#include "trash/FreedesktopTrash.h"

#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using orvane::FreedesktopTrash;

TEST(TrashInfo, PathsArePercentEncodedAndReadBack) {
  const struct {
    std::string path;
    std::string encoded;
  } cases[] = {
      {"/home/u/Pictures/a b.jpg", "/home/u/Pictures/a%20b.jpg"},
      {"/home/u/100%.jpg", "/home/u/100%25.jpg"},
      {"/照片/夏天.jpg", "/%E7%85%A7%E7%89%87/%E5%A4%8F%E5%A4%A9.jpg"},
      {"/x/a+b#1&c=d.jpg", "/x/a%2Bb%231%26c%3Dd.jpg"},
      // A line break in a name must not start a new key of the info file.
      {"/x/two\nlines.jpg", "/x/two%0Alines.jpg"},
      {"DCIM/IMG_1.JPG", "DCIM/IMG_1.JPG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FreedesktopTrash::encodePath(c.path), c.encoded);
    EXPECT_EQ(FreedesktopTrash::decodePath(c.encoded), c.path);
  }
  EXPECT_EQ(FreedesktopTrash::decodePath("/x/%e5%a4%8f.jpg"), "/x/夏.jpg");
  for (const char* broken : {"/x/%ZZ.jpg", "/x/%4", "/x/%"}) EXPECT_FALSE(FreedesktopTrash::decodePath(broken)) << broken;

  const QString info = QString::fromStdString(FreedesktopTrash::infoText("/a%20b.jpg", 1718000000));
  EXPECT_TRUE(QRegularExpression(R"(^\[Trash Info\]\nPath=/a%20b\.jpg\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$)")
                  .match(info)
                  .hasMatch())
      << info.toStdString();
}

// A move the service's end cut short, settled on the next start from what its journal named:
// the slot counts as the move's only when the move claimed it, and a file in place is never
// removed on account of a slot another item holds.
TEST(TrashInfo, AMoveCutShortCountsOnlyASlotItClaimed) {
  QTemporaryDir dir;
  const std::string trash = dir.path().toStdString() + "/Trash";
  const FreedesktopTrash bin(trash, ::getuid());
  const QString origin = dir.path() + "/Pictures/a.jpg";
  const QByteArray bytes = fixtures::jpeg(20, 20);
  // Moves the file, the journal's view of the slot (BeforeMove's) taken as it is named;
  // `stop` ends the move there, before the claim.
  const auto journaled = [&](bool stop) {
    std::optional<orvane::TrashedItem> named;
    std::string error;
    bin.moveToTrash(origin.toStdString(), error, [&](const orvane::TrashedItem& slot, std::string& why) {
      named = slot;
      why = "stopped";
      return !stop;
    });
    return named.value_or(orvane::TrashedItem{});
  };
  // An item trashed earlier from the same place, with the same bytes, by another program.
  const auto older = [&](const orvane::TrashedItem& slot) {
    EXPECT_TRUE(fixtures::writeFile(QString::fromStdString(slot.trashedPath), bytes));
    EXPECT_TRUE(fixtures::writeFile(QString::fromStdString(slot.infoPath),
                                    QByteArray::fromStdString(FreedesktopTrash::infoText(
                                        FreedesktopTrash::encodePath(origin.toStdString()), 1718000000))));
  };
  const struct {
    const char* name;
    bool stopBeforeClaim;
    std::function<void(orvane::TrashedItem&)> then;  // what else happened before the stop
    bool inTrash;
    bool stillInPlace;
    bool infoKept;
  } cases[] = {
      {"moved", false, nullptr, true, false, true},
      {"named, then another item took the name", true, older, false, true, true},
      {"claimed, the file never arrived", false,
       [&](orvane::TrashedItem& slot) { QFile::rename(QString::fromStdString(slot.trashedPath), origin); }, false, true,
       false},
      {"journaled before claims were marked, an older item in the slot", true,
       [&](orvane::TrashedItem& slot) {
         older(slot);
         slot.claim.clear();
       },
       false, true, true},
      {"journaled before claims were marked, moved", false, [](orvane::TrashedItem& slot) { slot.claim.clear(); }, true,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(QString::fromStdString(trash)).removeRecursively();
    ASSERT_TRUE(fixtures::writeFile(origin, bytes));
    orvane::TrashedItem slot = journaled(c.stopBeforeClaim);
    ASSERT_FALSE(slot.claim.empty());
    if (c.then) c.then(slot);
    const auto inTrash = [&] { return QDir(QString::fromStdString(trash + "/files")).entryList(QDir::Files); };
    const QStringList trashBefore = inTrash();

    EXPECT_EQ(bin.settleCutShort(slot), c.inTrash);
    EXPECT_EQ(QFileInfo::exists(origin), c.stillInPlace);
    EXPECT_EQ(inTrash(), trashBefore) << "the Trash's files stay";
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(slot.infoPath)), c.infoKept);
    const QDir info(QString::fromStdString(trash + "/info"));
    EXPECT_TRUE(info.entryList({".orvane-*"}, QDir::Files | QDir::Hidden).isEmpty()) << "no draft is left";
  }
}

// A name that fills the file system's 255 bytes leaves no room for the info file's
// ".trashinfo": it is shortened in the Trash, keeps its extension there, and comes back whole.
TEST(TrashInfo, ALongNameIsShortenedInTheTrashAndComesBackWhole) {
  QTemporaryDir dir;
  const std::string trash = dir.path().toStdString() + "/Trash";
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Trash/files") && QDir().mkpath(dir.path() + "/Trash/info"));
  const FreedesktopTrash bin(trash, ::getuid());
  QString chinese;
  for (int i = 0; i < 82; ++i) chinese += QChar(0x590F);  // 夏, three bytes each
  const struct {
    const char* name;
    QString folder;
    QString file;
  } cases[] = {
      {"Latin, 254 bytes", "a", QString(250, 'L') + ".jpg"},
      {"Chinese, 250 bytes", "a", chinese + ".jpg"},
      {"the same name again", "b", chinese + ".jpg"},
      {"short", "a", "IMG_0001.JPG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString origin = dir.path() + "/Pictures/" + c.folder + "/" + c.file;
    ASSERT_TRUE(fixtures::writeFile(origin, c.file.toUtf8()));
    std::string error;
    const auto item = bin.moveToTrash(origin.toStdString(), error);
    ASSERT_TRUE(item.has_value()) << error;
    const std::string trashed = item->trashedPath.substr(item->trashedPath.rfind('/') + 1);
    EXPECT_LE(item->infoPath.size() - item->infoPath.rfind('/') - 1, 255u);
    EXPECT_TRUE(QString::fromStdString(trashed).isValidUtf16() && QString::fromStdString(trashed).toUtf8().toStdString() == trashed);
    EXPECT_EQ(QFileInfo(QString::fromStdString(trashed)).suffix(), QFileInfo(c.file).suffix());
    if (c.file.toUtf8().size() < 200) { EXPECT_EQ(trashed, c.file.toStdString()); }
    EXPECT_TRUE(bin.holds(*item));
    ASSERT_TRUE(bin.restore(*item, error)) << error;
    QFile back(origin);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), c.file.toUtf8());
  }
}

// A second file system for the volume Trash: a tmpfs when this process may mount one.
class ScratchMount {
 public:
  explicit ScratchMount(const QString& path) : path_(path) {
    QDir().mkpath(path);
    mounted_ = ::mount("tmpfs", path.toUtf8().constData(), "tmpfs", 0, "mode=0755") == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(path_.toUtf8().constData(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  bool mounted() const { return mounted_; }
  bool remountReadOnly() {
    return ::mount("tmpfs", path_.toUtf8().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "mode=0755") == 0;
  }

 private:
  QString path_;
  bool mounted_ = false;
};

class TrashRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = tmp.path() + "/Library";
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
  }

  QString path(const QString& relative) const { return root + "/" + relative; }
  // Registers the folder as a root, as a scan started by the user does, and scans it.
  void scan(const QString& folder) {
    orvane::Indexer indexer(service.db, service.context.dataDir);
    indexer.registerRoot(folder.toStdString(), "custom", "library");
    indexer.scanRoot(folder.toStdString(), nullptr);
  }
  bool indexed(const QString& file) {
    auto st = service.db.reader().prepare("SELECT 1 FROM files WHERE path = ?");
    st.bind(1, file.toStdString());
    return st.step();
  }
  QJsonObject post(const QString& endpoint, const QJsonObject& body, int expectedStatus = 200) {
    const HttpReply reply = await(ServiceHttp::postJson(service.url(endpoint), body, 30s));
    EXPECT_EQ(reply.status, expectedStatus) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject trash(const QStringList& files) { return post("api/macos/trash", {{"file_paths", QJsonArray::fromStringList(files)}}); }
  QJsonObject restore(const QString& batch) { return post("api/trash/restore", {{"batch_id", batch}}); }
  static QStringList strings(const QJsonValue& list) {
    QStringList out;
    for (const auto& v : list.toArray()) out << v.toString();
    return out;
  }
  static QMap<QString, QString> failures(const QJsonValue& list) {
    QMap<QString, QString> out;
    for (const auto& v : list.toArray()) out[v.toObject().value("path").toString()] = v.toObject().value("error").toString();
    return out;
  }
  static QByteArray read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
  QString homeTrash;
};

TEST_F(TrashRoutesTest, ABatchMovesToTheHomeTrashLeavesTheIndexAndComesBackWithoutOverwriting) {
  const QByteArray twin = fixtures::jpeg(120, 80, {"2023:05:05 09:00:00", "EOS R5"});
  ASSERT_TRUE(fixtures::writeJpeg(path("Trip/夏天 100%.jpg"), 60, 40));
  ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.JPG"), twin));
  ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.CR2"), twin + "raw"));
  ASSERT_TRUE(fixtures::writeJpeg(path("Other/夏天 100%.jpg"), 30, 20));
  scan(root);
  const auto before = orvane::Revision::read(service.db.reader());
  const QStringList moved{path("Trip/夏天 100%.jpg"), path("Trip/IMG_1.JPG"), path("Trip/IMG_1.CR2")};
  const QByteArray summer = read(moved[0]);

  const QJsonObject reply = trash(moved + QStringList{path("Trip/IMG_1.JPG")});  // a repeat counts once
  EXPECT_EQ(reply.value("trashed_count").toInt(), 3);
  EXPECT_EQ(strings(reply.value("trashed_files")), moved);
  EXPECT_TRUE(reply.value("failed_files").toArray().isEmpty());
  EXPECT_EQ(reply.value("restorable_count").toInt(), 3);
  const QString batch = reply.value("batch_id").toString();
  ASSERT_FALSE(batch.isEmpty());

  for (const auto& file : moved) {
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(indexed(file)) << file.toStdString();
  }
  EXPECT_TRUE(indexed(path("Other/夏天 100%.jpg")));
  EXPECT_EQ(read(homeTrash + "/files/夏天 100%.jpg"), summer);
  const QString info = QString::fromUtf8(read(homeTrash + "/info/夏天 100%.jpg.trashinfo"));
  EXPECT_TRUE(info.contains("Path=" + QString::fromStdString(FreedesktopTrash::encodePath(moved[0].toStdString())) + "\n"))
      << info.toStdString();
  EXPECT_TRUE(info.contains("DeletionDate="));
  const auto after = orvane::Revision::read(service.db.reader());
  EXPECT_GT(after.dbRevision, before.dbRevision);
  EXPECT_EQ(after.changedDomains, (std::vector<std::string>{"bursts", "duplicates", "gallery", "gps"}));
  const auto op = orvane::Operations::find(service.db.reader(), batch.toStdString());
  ASSERT_TRUE(op);
  EXPECT_EQ(op->kind, "trash");
  EXPECT_EQ(op->status, "done");
  EXPECT_EQ(op->entries.size(), 3u);

  // A second file of the same name takes the next free name in the Trash.
  const QJsonObject other = trash({path("Other/夏天 100%.jpg")});
  EXPECT_EQ(other.value("trashed_count").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/files/夏天 100%.2.jpg"));
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/夏天 100%.2.jpg.trashinfo"));
  EXPECT_NE(other.value("batch_id").toString(), batch);

  // Something new stands at one original path: that file stays in the Trash, the rest return.
  ASSERT_TRUE(fixtures::writeFile(moved[0], "new"));
  const QJsonObject partly = restore(batch);
  EXPECT_EQ(partly.value("restored_count").toInt(), 2);
  EXPECT_EQ(strings(partly.value("restored_files")), (QStringList{moved[1], moved[2]}));
  EXPECT_EQ(failures(partly.value("failed_files")), (QMap<QString, QString>{{moved[0], "原位置已有同名文件，未覆盖。"}}));
  EXPECT_EQ(read(moved[0]), "new");
  EXPECT_EQ(read(moved[1]), twin);
  EXPECT_EQ(read(moved[2]), twin + "raw");
  EXPECT_FALSE(QFileInfo::exists(homeTrash + "/info/IMG_1.JPG.trashinfo"));
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/夏天 100%.jpg.trashinfo"));
  EXPECT_TRUE(indexed(moved[1]) && indexed(moved[2]));
  {
    auto st = service.db.reader().prepare("SELECT raw_path FROM stacks WHERE display_path = ?");
    st.bind(1, moved[1].toStdString());
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), moved[2].toStdString());  // the twins are one stack again
  }

  // Once the way is clear the rest comes back; then nothing is left to restore.
  ASSERT_TRUE(QFile::remove(moved[0]));
  const QJsonObject rest = restore(batch);
  EXPECT_EQ(rest.value("restored_count").toInt(), 1);
  EXPECT_TRUE(rest.value("failed_files").toArray().isEmpty());
  EXPECT_EQ(rest.value("status").toString(), "undone");
  EXPECT_EQ(read(moved[0]), summer);
  EXPECT_TRUE(indexed(moved[0]));
  const QJsonObject again = restore(batch);
  EXPECT_EQ(again.value("restored_count").toInt(), 0);
  EXPECT_TRUE(again.value("already_undone").toBool());
  EXPECT_TRUE(again.value("failed_files").toArray().isEmpty());

  post("api/trash/restore", {{"batch_id", "trash-unknown"}}, 404);
  post("api/trash/restore", {{"batch", batch}}, 400);
  post("api/macos/trash", {{"file_paths", "not a list"}}, 400);
}

// A photo the classifier had read, put back unchanged from the Trash, is the same photo: it
// counts in its scene again rather than waiting, unclassified, for another run.
TEST_F(TrashRoutesTest, APhotoTheTrashGivesBackCountsInItsSceneAgain) {
  const QStringList photos{path("Trip/a.jpg"), path("Trip/b.jpg"), path("Trip/c.jpg")};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fixtures::writeJpeg(photos[i], 40 + i, 30));
  scan(root);
  service.db.write([&](orvane::Connection& db) {
    db.prepare("UPDATE files SET semantic_category = '风景', ai_analyzed_at = 1700000000 WHERE name IN ('a.jpg', 'b.jpg')")
        .run();
    orvane::Revision::bump(db, {"gallery"});
  });
  const auto scenes = [&] {
    const HttpReply reply = await(ServiceHttp::get(service.url("api/gallery"), 30s));
    return QJsonDocument::fromJson(reply.body).object().value("facets").toObject().value("categories").toObject();
  };
  ASSERT_EQ(scenes().value("风景").toInt(), 2);

  const QString batch = trash({photos[0], photos[2]}).value("batch_id").toString();
  EXPECT_EQ(scenes().value("风景").toInt(), 1);
  EXPECT_EQ(restore(batch).value("restored_count").toInt(), 2);
  const QJsonObject back = scenes();
  EXPECT_EQ(back.value("风景").toInt(), 2) << QJsonDocument(back).toJson().toStdString();
  EXPECT_EQ(back.value("未分类").toInt(), 1) << "the photo never read stays as it was";
}

// A photo the Trash gives back as the very file that left is listed as a fresh read of it
// lists it, to the last column; one that changed before it left, while the index had not
// heard of it yet, is listed as it reads now, not as its row said.
TEST_F(TrashRoutesTest, APhotoComingBackIsListedAsItReadsNow) {
  const QStringList photos{path("Trip/a.jpg"), path("Trip/b.jpg"), path("Trip/c.mov"), path("Trip/d.jpg")};
  ASSERT_TRUE(fixtures::writeJpeg(photos[0], 64, 48,
                                  {"2023:05:05 09:00:00", "EOS R5", "RF24-70mm F2.8 L IS USM", 31.2304, -121.4737, "2"}));
  ASSERT_TRUE(fixtures::writeFile(
      photos[1], fixtures::jpegTagged(40, 30, {{"Exif.Image.Orientation", "6"}, {"Exif.Photo.DateTimeOriginal", "2024:03:05 10:00:00"}})));
  ASSERT_TRUE(fixtures::writeVideo(photos[2], 1.5));
  ASSERT_TRUE(fixtures::writeJpeg(photos[3], 50, 40, {"2020:01:01 00:00:00"}));
  scan(root);
  const auto rows = [&] {
    std::map<std::string, std::string> out;
    auto st = service.db.reader().prepare(
        "SELECT path, name, ext, dir, group_key, size, mtime, width, height, capture_time, capture_subsec_ms, "
        "capture_month, capture_year, camera_model, lens_model, is_raw, is_panoramic, latitude, longitude, media_type, "
        "duration_sec, content_identifier, live_photo_pair_path, semantic_category, source, volume, source_root, stack_id, "
        "online, display_sort, stack_has_raw, orientation FROM files");
    while (st.step()) {
      std::string row;
      for (int column = 1; column < 32; ++column) row += st.optText(column).value_or("NULL") + "|";
      out[st.text(0)] = row;
    }
    return out;
  };
  const auto before = rows();
  ASSERT_EQ(before.size(), 4u);
  // Rewritten behind the index's back, a later time and another size.
  ASSERT_TRUE(fixtures::writeFile(photos[3], fixtures::jpeg(70, 20, {"2021:02:02 02:02:02"})));
  const struct timespec later[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photos[3].toUtf8().constData(), later, 0), 0);

  const QString batch = trash(photos).value("batch_id").toString();
  ASSERT_EQ(restore(batch).value("restored_count").toInt(), 4);
  const auto after = rows();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(after.at(photos[i].toStdString()), before.at(photos[i].toStdString())) << i;
  auto changed = service.db.reader().prepare("SELECT width, height, capture_time, mtime FROM files WHERE path = ?");
  changed.bind(1, photos[3].toStdString());
  ASSERT_TRUE(changed.step());
  EXPECT_EQ(changed.int64(0), 70);
  EXPECT_EQ(changed.int64(1), 20);
  EXPECT_EQ(changed.text(2), "2021:02:02 02:02:02");
  EXPECT_EQ(changed.real(3), 1700000000.0);
}

// A batch with nothing left to put back gets one answer from both routes that undo it: the
// restore and the history's undo; 409 with the same reason when nothing came back, 200 when
// it was all back already.
TEST(TrashUndoRoutes, BothRoutesAnswerABatchWithNothingToRestoreAlike) {
  QTemporaryDir data;
  FreshCoreService service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString photos = data.path() + "/Photos";
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  const auto post = [&](const QString& endpoint, const QJsonObject& body) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), endpoint), body, 30s));
  };
  const struct {
    const char* name;
    std::function<void(const QString& file, const QString& batch)> afterTrash;
    std::function<void(const QString& file)> beforeTrash;
    int status;
    QString detail;
  } cases[] = {
      {"nothing ever moved", nullptr, [](const QString& file) { QFile::remove(file); }, 409,
       "这次操作没有可以撤销的文件。"},
      {"the Trash was emptied",
       [&](const QString& file, const QString&) { QFile::remove(trash + "/files/" + QFileInfo(file).fileName()); },
       nullptr, 409, "没有文件被撤销：回收站中已找不到此文件（可能已清空），无法放回。"},
      {"all back already",
       [&](const QString&, const QString& batch) { EXPECT_EQ(post("api/trash/restore", {{"batch_id", batch}}).status, 200); },
       nullptr, 200, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = photos + QStringLiteral("/Case%1/IMG_%1.JPG").arg(++n);
    ASSERT_TRUE(fixtures::writeJpeg(file, 40, 30));
    ASSERT_TRUE(service.scanFolder(QFileInfo(file).path()));
    if (c.beforeTrash) c.beforeTrash(file);
    const HttpReply moved = post("api/macos/trash", {{"file_paths", QJsonArray{file}}});
    ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
    const QString batch = QJsonDocument::fromJson(moved.body).object().value("batch_id").toString();
    ASSERT_FALSE(batch.isEmpty());
    if (c.afterTrash) c.afterTrash(file, batch);

    const HttpReply restored = post("api/trash/restore", {{"batch_id", batch}});
    const HttpReply undone = post("api/history/operations/" + batch + "/undo", {});
    EXPECT_EQ(restored.status, c.status) << restored.body.toStdString();
    EXPECT_EQ(undone.status, c.status) << undone.body.toStdString();
    EXPECT_EQ(restored.detail().value_or("").toStdString(), c.detail.toStdString());
    EXPECT_EQ(undone.detail().value_or("").toStdString(), c.detail.toStdString());
    EXPECT_EQ(QJsonDocument::fromJson(restored.body).object().value("restored_count").toInt(-1), 0);
  }
}

TEST_F(TrashRoutesTest, OnlyRegularFilesTheIndexKnowsAreMovedAndAStrangerRefusesTheRequest) {
  ASSERT_TRUE(fixtures::writeJpeg(path("a.jpg"), 20, 20));
  ASSERT_TRUE(fixtures::writeJpeg(path("gone.jpg"), 20, 20));
  ASSERT_TRUE(fixtures::writeJpeg(path("folder.jpg"), 20, 20));
  scan(root);
  ASSERT_TRUE(fixtures::writeJpeg(path("unknown.jpg"), 20, 20));
  ASSERT_TRUE(QFile::remove(path("gone.jpg")));
  ASSERT_TRUE(QFile::remove(path("folder.jpg")));
  ASSERT_TRUE(QDir().mkpath(path("folder.jpg")));

  // A path the index does not hold refuses the whole request before anything moves.
  for (const QString& stranger : {path("unknown.jpg"), QString("Library/a.jpg"), path("sub/../a.jpg")}) {
    const QJsonObject refused =
        post("api/macos/trash", {{"file_paths", QJsonArray{path("a.jpg"), stranger}}}, 403);
    EXPECT_TRUE(refused.value("detail").toString().endsWith(stranger)) << stranger.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(path("a.jpg")));
  EXPECT_TRUE(QFileInfo::exists(path("unknown.jpg")));

  const QJsonObject reply = trash({path("gone.jpg"), path("folder.jpg"), path("a.jpg")});
  EXPECT_EQ(strings(reply.value("trashed_files")), QStringList{path("a.jpg")});
  EXPECT_EQ(failures(reply.value("failed_files")),
            (QMap<QString, QString>{{path("gone.jpg"), "文件不存在。"}, {path("folder.jpg"), "不是普通文件，未移动。"}}));
  const auto op = orvane::Operations::find(service.db.reader(), reply.value("batch_id").toString().toStdString());
  ASSERT_TRUE(op);
  EXPECT_EQ(op->status, "partial");
}

TEST_F(TrashRoutesTest, AFileInAReadOnlyFolderStaysWithItsReason) {
  ScratchMount volume(tmp.path() + "/ro");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot && !volume.mounted()) GTEST_SKIP() << "root ignores folder permissions and may not mount here";
  const QString folder = asRoot ? tmp.path() + "/ro/DCIM" : path("locked");
  ASSERT_TRUE(fixtures::writeJpeg(folder + "/a.jpg", 20, 20));
  scan(folder);
  ASSERT_TRUE(asRoot ? volume.remountReadOnly() : ::chmod(folder.toUtf8().constData(), 0555) == 0);

  const QJsonObject reply = trash({folder + "/a.jpg"});
  if (!asRoot) ::chmod(folder.toUtf8().constData(), 0755);
  EXPECT_EQ(reply.value("trashed_count").toInt(), 0);
  const auto failed = failures(reply.value("failed_files"));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.value(folder + "/a.jpg"),
            asRoot ? "所在磁盘为只读，无法移动文件。" : "没有权限：所在文件夹只读或受保护。");
  EXPECT_TRUE(QFileInfo::exists(folder + "/a.jpg"));
  EXPECT_TRUE(indexed(folder + "/a.jpg"));
}

// A photo one of our writers is rewriting stays: moved now, the writer's rename would bring it
// back under its name while its old bytes lay in the Trash.
TEST_F(TrashRoutesTest, AFileAWriterHoldsStaysWithItsReason) {
  ASSERT_TRUE(fixtures::writeJpeg(path("a.jpg"), 20, 20));
  ASSERT_TRUE(fixtures::writeJpeg(path("b.jpg"), 21, 20));
  scan(root);
  const auto held = orvane::WriteClaim::take(path("a.jpg").toStdString());
  const QJsonObject reply = trash({path("a.jpg"), path("b.jpg")});
  EXPECT_EQ(strings(reply.value("trashed_files")), QStringList{path("b.jpg")});
  EXPECT_EQ(failures(reply.value("failed_files")), (QMap<QString, QString>{{path("a.jpg"), orvane::WriteClaim::kBusy}}));
  EXPECT_TRUE(QFileInfo::exists(path("a.jpg")));
  EXPECT_TRUE(indexed(path("a.jpg")));
}

TEST_F(TrashRoutesTest, FilesOnAnotherVolumeUseThatVolumesTrash) {
  ScratchMount volume(tmp.path() + "/vol");
  if (!volume.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs";
  const QString top = tmp.path() + "/vol";
  const QString uid = QString::number(::getuid());
  ASSERT_TRUE(fixtures::writeJpeg(top + "/DCIM/one.jpg", 20, 20));
  ASSERT_TRUE(fixtures::writeJpeg(top + "/DCIM/two.jpg", 20, 20));
  ASSERT_TRUE(fixtures::writeJpeg(top + "/DCIM/three.jpg", 20, 20));
  scan(top + "/DCIM");

  // No shared Trash: the volume gets a Trash of this user at its top, with relative paths.
  const QJsonObject first = trash({top + "/DCIM/one.jpg"});
  EXPECT_EQ(first.value("trashed_count").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(top + "/.Trash-" + uid + "/files/one.jpg"));
  EXPECT_TRUE(read(top + "/.Trash-" + uid + "/info/one.jpg.trashinfo").contains("\nPath=DCIM/one.jpg\n"));
  EXPECT_FALSE(QFileInfo::exists(homeTrash + "/files/one.jpg"));

  // A shared, sticky .Trash made by the administrator takes precedence.
  ASSERT_TRUE(QDir().mkpath(top + "/.Trash"));
  ASSERT_EQ(::chmod((top + "/.Trash").toUtf8().constData(), 01777), 0);
  const QJsonObject second = trash({top + "/DCIM/two.jpg"});
  EXPECT_EQ(second.value("trashed_count").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(top + "/.Trash/" + uid + "/files/two.jpg"));

  // Neither usable (a file blocks both names): the home Trash, copied across and checked.
  ASSERT_TRUE(QDir(top + "/.Trash").removeRecursively());
  ASSERT_TRUE(QDir(top + "/.Trash-" + uid).removeRecursively());
  ASSERT_TRUE(fixtures::writeFile(top + "/.Trash-" + uid, "not a folder"));
  const QByteArray bytes = read(top + "/DCIM/three.jpg");
  const QJsonObject third = trash({top + "/DCIM/three.jpg"});
  EXPECT_EQ(third.value("trashed_count").toInt(), 1);
  EXPECT_FALSE(QFileInfo::exists(top + "/DCIM/three.jpg"));
  EXPECT_EQ(read(homeTrash + "/files/three.jpg"), bytes);

  // Restores go back across the devices too.
  EXPECT_EQ(restore(third.value("batch_id").toString()).value("restored_count").toInt(), 1);
  EXPECT_EQ(read(top + "/DCIM/three.jpg"), bytes);
  EXPECT_FALSE(QFileInfo::exists(homeTrash + "/files/three.jpg"));
  EXPECT_TRUE(indexed(top + "/DCIM/three.jpg"));
}

// A move across disks cut between its verified copy into the Trash and the source's removal
// is finished on the next start only for its very source with the same bytes; a new file under
// the name, or the source changed since, stays (the copy stays in the Trash either way).
TEST(TrashInfo, AMoveAcrossDisksCutBeforeTheSourcesRemovalIsFinishedOnlyForItsVerySource) {
  QTemporaryDir dir;
  ScratchMount volume(dir.path() + "/vol");
  if (!volume.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs";
  const QString top = dir.path() + "/vol";
  // The volume may not have a Trash of its own: the file goes to the home Trash by a copy.
  ASSERT_TRUE(fixtures::writeFile(top + "/.Trash-" + QString::number(::getuid()), "not a folder"));
  const FreedesktopTrash bin(dir.path().toStdString() + "/Trash", ::getuid());
  const QString origin = top + "/DCIM/a.jpg", kept = top + "/kept.jpg";
  const QByteArray bytes = fixtures::jpeg(30, 20);
  const struct {
    const char* name;
    std::function<void()> thenInPlace;
    bool removed;
  } cases[] = {
      {"its very source", [&] { ASSERT_EQ(::link(kept.toUtf8().constData(), origin.toUtf8().constData()), 0); }, true},
      {"a new file with the same bytes", [&] { ASSERT_TRUE(fixtures::writeFile(origin, bytes)); }, false},
      {"its source, changed since",
       [&] {
         ASSERT_EQ(::link(kept.toUtf8().constData(), origin.toUtf8().constData()), 0);
         QFile file(origin);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("more");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(kept);
    ASSERT_TRUE(fixtures::writeFile(origin, bytes));
    ASSERT_EQ(::link(origin.toUtf8().constData(), kept.toUtf8().constData()), 0);
    std::string error;
    const auto item = bin.moveToTrash(origin.toStdString(), error);
    ASSERT_TRUE(item) << error;
    ASSERT_FALSE(QFileInfo::exists(origin));
    c.thenInPlace();

    EXPECT_TRUE(bin.settleCutShort(*item));
    EXPECT_EQ(!QFileInfo::exists(origin), c.removed);
    QFile copy(QString::fromStdString(item->trashedPath));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_TRUE(bin.holds(*item));
    QFile::remove(origin);
  }
}

}  // namespace

namespace {

// A batch journaled by a version that did not mark its claims, cut short: a slot counts only
// for a file gone from its place. A file still in place stays, indexed, however alike the
// slot's file is (an older item from the same place, or a copy whose move was cut short: both
// stay in the Trash), and the move's hidden copies go.
TEST_F(TrashRoutesTest, ARestartNeverRemovesAFileInPlaceForASlotJournaledWithoutAClaim) {
  const QByteArray same = fixtures::jpeg(40, 30), trashedOld = fixtures::jpeg(41, 30), newer = fixtures::jpeg(42, 30),
                   gone = fixtures::jpeg(43, 30);
  ASSERT_TRUE(fixtures::writeFile(path("same.jpg"), same));
  ASSERT_TRUE(fixtures::writeFile(path("new.jpg"), newer));
  ASSERT_TRUE(fixtures::writeFile(path("gone.jpg"), gone));
  scan(root);
  ASSERT_TRUE(QFile::remove(path("gone.jpg")));
  orvane::Operation op{orvane::Operations::newId("trash"), "trash", "running", orvane::Operations::now(),
                       orvane::Operations::now(), {}};
  for (const auto& [name, inTrash] : {std::pair{QString("same.jpg"), same}, std::pair{QString("new.jpg"), trashedOld},
                                      std::pair{QString("gone.jpg"), gone}}) {
    const std::string origin = path(name).toStdString();
    const QString trashed = homeTrash + "/files/" + name, info = homeTrash + "/info/" + name + ".trashinfo";
    ASSERT_TRUE(fixtures::writeFile(trashed, inTrash));
    ASSERT_TRUE(fixtures::writeFile(
        info, QByteArray::fromStdString(orvane::FreedesktopTrash::infoText(orvane::FreedesktopTrash::encodePath(origin),
                                                                           1718000000))));
    op.entries.push_back({origin, origin, trashed.toStdString(), info.toStdString(), "moving", "", "trash", ""});
  }
  ASSERT_TRUE(fixtures::writeFile(homeTrash + "/files/.orvane-move-a1b2c3", "half a copy"));
  service.db.write([&](orvane::Connection& db) { orvane::Operations::record(db, op); });

  service.stop();
  ASSERT_TRUE(service.start());
  const auto settled = orvane::Operations::find(service.db.reader(), op.opId);
  ASSERT_TRUE(settled);
  std::map<std::string, std::string> statuses;
  for (const auto& e : settled->entries) statuses[e.filePath] = e.status;
  // Not moved, which is no failure of theirs.
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{{path("same.jpg").toStdString(), "skipped"},
                                                           {path("new.jpg").toStdString(), "skipped"},
                                                           {path("gone.jpg").toStdString(), "restorable"}}));
  EXPECT_EQ(settled->status, "partial");
  EXPECT_EQ(read(path("same.jpg")), same) << "the file in place stays";
  EXPECT_TRUE(indexed(path("same.jpg")));
  EXPECT_EQ(read(path("new.jpg")), newer);
  EXPECT_TRUE(indexed(path("new.jpg")));
  EXPECT_FALSE(indexed(path("gone.jpg")));
  for (const QString name : {"same.jpg", "new.jpg", "gone.jpg"}) {
    EXPECT_TRUE(QFileInfo::exists(homeTrash + "/files/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/" + name + ".trashinfo")) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(homeTrash + "/files/.orvane-move-a1b2c3"));
}

}  // namespace
