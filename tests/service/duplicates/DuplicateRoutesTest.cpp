#include "content/DuplicateFinder.h"
#include "index/Indexer.h"
#include "index/Revision.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "LibraryRoutesTest.h"
#include "MediaFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

#include <unistd.h>
#include <utime.h>

namespace {

using namespace std::chrono_literals;

class DuplicateRoutesTest : public LibraryRoutesTest {
 protected:
  void bumpRevision() {
    service.db.write([](orvane::Connection& db) { orvane::Revision::bump(db, {"gallery"}); });
  }

  static ServiceHttp::Query policy(const QString& scope, bool protect, bool photography = false) {
    return {{"scope", scope},
            {"protect_external_backups", protect ? "true" : "false"},
            {"photography_only", photography ? "true" : "false"}};
  }
  QJsonObject strict(const ServiceHttp::Query& filters, int limit = 60, int offset = 0) {
    ServiceHttp::Query query = filters;
    query << std::pair<QString, QString>{"limit", QString::number(limit)}
          << std::pair<QString, QString>{"offset", QString::number(offset)};
    const HttpReply reply = get("api/duplicates/strict", query);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject trash(const QStringList& files, const ServiceHttp::Query& filters) {
    const HttpReply reply = await(ServiceHttp::postJson(ServiceHttp::endpoint(service.url(""), "api/duplicates/trash", filters),
                                                        {{"file_paths", QJsonArray::fromStringList(files)}}, 30s));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }

  // A group as "keep | deleted… | backups…[ | kept backups…]", each list in the service's order.
  static QString shape(const QJsonValue& group, const QString& base) {
    auto name = [&](const QJsonValue& item) { return item.toObject().value("file_path").toString().remove(base + "/"); };
    QStringList deleted, backups, kept;
    for (const auto& item : group.toObject().value("to_delete").toArray()) deleted << name(item);
    for (const auto& item : group.toObject().value("protected_backups").toArray()) backups << name(item);
    for (const auto& item : group.toObject().value("kept_backups").toArray()) kept << name(item);
    return name(group.toObject().value("keep")) + " | " + deleted.join(",") + " | " + backups.join(",") +
           (kept.isEmpty() ? QString() : " | " + kept.join(","));
  }
  QStringList shapes(const QJsonObject& page) const {
    QStringList out;
    for (const auto& group : page.value("exact_duplicates").toArray()) out << shape(group, root);
    return out;
  }
  static QStringList errors(const QJsonObject& reply) {
    QStringList out;
    for (const auto& v : reply.value("failed_files").toArray()) out << v.toObject().value("error").toString();
    return out;
  }

};

TEST_F(DuplicateRoutesTest, GroupsOnlyByteIdenticalFilesAndKeepsTheOldestCopy) {
  const QByteArray original = photo(1);
  write("2023/a.jpg", original, 30);
  write("Backup/2023/a.jpg", original, 2);
  write("Inbox/a copy.jpg", original, 1);
  // Same size and the same first 16 KiB, one byte apart at the end: never a duplicate.
  QByteArray nearTwin = original;
  nearTwin[nearTwin.size() - 1] = 'z';
  write("Inbox/near.jpg", nearTwin);
  // A hard link is the same file under a second name: nothing to free.
  ASSERT_TRUE(QDir().mkpath(path("Links")));
  ASSERT_EQ(::link(path("2023/a.jpg").toUtf8().constData(), path("Links/a.jpg").toUtf8().constData()), 0);
  // A small pair whose whole content is its head, and a file alone at its size.
  write("Small/s1.jpg", photo(2, 0));
  write("Small/s2.jpg", photo(2, 0), 5);
  write("Solo/b.jpg", photo(3, 5000));
  scan();

  const QJsonObject page = strict(policy("local", true));
  // The copy in a folder named as a backup stays as one, for the user's own pick only.
  EXPECT_EQ(shapes(page), (QStringList{"2023/a.jpg | Inbox/a copy.jpg |  | Backup/2023/a.jpg",
                                       "Small/s2.jpg | Small/s1.jpg | "}));
  EXPECT_EQ(page.value("kept_backup_files").toInt(), 1);
  const qint64 bytes = original.size() + photo(2, 0).size();
  EXPECT_NEAR(page.value("reclaimable_mb").toDouble(), bytes / 1048576.0, 1e-9);
  EXPECT_EQ(page.value("total_exact_groups").toInt(), 2);
  EXPECT_FALSE(page.value("has_more").toBool());
  EXPECT_EQ(page.value("db_revision").toInteger(), orvane::Revision::read(service.db.reader()).dbRevision);
  const QJsonObject keep = page.value("exact_duplicates")[0].toObject().value("keep").toObject();
  EXPECT_EQ(keep.value("file_name").toString(), "a.jpg");
  EXPECT_EQ(keep.value("file_size").toInteger(), original.size());
  EXPECT_EQ(keep.value("width").toInt(), 41);
  EXPECT_EQ(page.value("exact_duplicates")[0].toObject().value("keep_folder").toString(), path("2023"));
}

// Which of two identical copies stays: the one a photographer would call the original.
TEST(DuplicateKeepRule, TheOriginalStaysBeforeItsBackups) {
  using orvane::DuplicateFile;
  using orvane::DuplicateFinder;
  auto file = [](std::string path, double mtime, std::int64_t order, std::string volume = "") {
    DuplicateFile f;
    f.path = std::move(path);
    f.mtime = mtime;
    f.indexOrder = order;
    f.volume = std::move(volume);
    return f;
  };
  struct Case {
    DuplicateFile kept;
    DuplicateFile other;
  };
  const Case cases[] = {
      // A backup made with its times kept, indexed first, and earlier by path.
      {file("/p/相机/2024-10-02 外滩/IMG_0120.JPG", 100, 9), file("/p/备份/2024-10-02 外滩/IMG_0120.JPG", 100, 1)},
      {file("/p/2023/a.jpg", 100, 5), file("/p/Photos Backup/2023/a.jpg", 50, 1)},
      {file("/p/2023/a.jpg", 100, 5), file("/p/bak/a.jpg", 100, 1)},
      // Neither is a backup: the older copy, then the first indexed, then the shallower.
      {file("/p/b/a.jpg", 50, 9), file("/p/a/a.jpg", 100, 1)},
      {file("/p/b/a.jpg", 100, 1), file("/p/a/a.jpg", 100, 2)},
      {file("/p/z/a.jpg", 100, 3), file("/p/a/deep/a.jpg", 100, 3)},
      // This computer's disks before a drive, even for a backup.
      {file("/home/u/备份/a.jpg", 100, 9), file("/media/u/Disk/相机/a.jpg", 50, 1, "Disk")},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(DuplicateFinder::keepsBefore(c.kept, c.other)) << c.kept.path << " before " << c.other.path;
    EXPECT_FALSE(DuplicateFinder::keepsBefore(c.other, c.kept)) << c.other.path << " after " << c.kept.path;
  }
  // A file's own name is no folder: "a copy.jpg" is no backup.
  EXPECT_FALSE(orvane::BackupPlaces::namedAsBackup("/p/Inbox/a copy.jpg"));
  EXPECT_FALSE(orvane::BackupPlaces::namedAsBackup("/p/copyright/a.jpg"));
  EXPECT_TRUE(orvane::BackupPlaces::namedAsBackup("/p/Copy/a.jpg"));
  EXPECT_TRUE(orvane::BackupPlaces::namedAsBackup("/p/2024 副本/a.jpg"));
}

TEST_F(DuplicateRoutesTest, ASearchAfterAChangeReadsOnlyTheFilesThatChanged) {
  write("A/x.jpg", photo(4), 10);
  write("B/x.jpg", photo(4), 5);
  scan();
  ASSERT_EQ(strict(policy("local", true)).value("total_exact_groups").toInt(), 1);
  {
    auto st = service.db.reader().prepare("SELECT COUNT(*) FROM content_hashes WHERE full_hash IS NOT NULL");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 2);
  }
  // A stored digest is trusted while the file's size and times match: a forged one for B
  // splits the pair without B being read.
  service.db.write([&](orvane::Connection& db) {
    db.prepare("UPDATE content_hashes SET full_hash = '00000000000000000000000000000000' WHERE path = ?")
        .bind(1, path("B/x.jpg").toStdString())
        .run();
  });
  bumpRevision();
  EXPECT_EQ(strict(policy("local", true)).value("total_exact_groups").toInt(), 0);
  // Touching B (new times) makes the next search read it again.
  const qint64 when = QDateTime::currentSecsSinceEpoch() - 3600;
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path("B/x.jpg").toUtf8().constData(), &times), 0);
  bumpRevision();
  EXPECT_EQ(strict(policy("local", true)).value("total_exact_groups").toInt(), 1);
}

TEST_F(DuplicateRoutesTest, StorageScopeAndProtectionDecideWhatMayGo) {
  const QByteArray shot = photo(5);
  write("Home/a.jpg", shot, 20);
  write("Home2/a.jpg", shot, 10);
  write("Backup/a.jpg", shot, 30);
  write("Backup/b.jpg", shot, 30);
  write("Card/a.jpg", shot, 40);
  // Copies only on external volumes.
  write("Backup/only.jpg", photo(6), 9);
  write("Card/only.jpg", photo(6), 8);
  scan();
  onVolume("Backup", "Backup");
  onVolume("Card", "Card");

  const struct {
    ServiceHttp::Query filters;
    QStringList groups;
  } cases[] = {
      {policy("local", true), {"Home/a.jpg | Home2/a.jpg | "}},
      {policy("local", false), {"Home/a.jpg | Home2/a.jpg | "}},
      // Every copy on a volume is a backup, never offered. Copies that are all backups make
      // no group.
      {policy("all", true), {"Home/a.jpg | Home2/a.jpg | Card/a.jpg,Backup/a.jpg,Backup/b.jpg"}},
      {policy("all", false),
       // A drive named as a backup gives way to the card, though its copy is older, and its
       // copies stay as backups, offered to nobody's cleanup but the user's own pick.
       {"Home/a.jpg | Home2/a.jpg,Card/a.jpg |  | Backup/a.jpg,Backup/b.jpg", "Card/only.jpg |  |  | Backup/only.jpg"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(strict(c.filters)), c.groups) << c.filters[0].second.toStdString() << c.filters[1].second.toStdString();
}

TEST_F(DuplicateRoutesTest, PhotographsOnlyLeavesScreenshotsOut) {
  write("Screenshots/Screenshot_1.jpg", photo(7), 3);
  write("Screenshots/Screenshot_2.jpg", photo(7), 2);
  write("Camera/c.jpg", photo(8), 3);
  write("Camera/d.jpg", photo(8), 2);
  scan();
  EXPECT_EQ(strict(policy("local", true, false)).value("total_exact_groups").toInt(), 2);
  EXPECT_EQ(shapes(strict(policy("local", true, true))), QStringList{"Camera/c.jpg | Camera/d.jpg | "});
}

TEST_F(DuplicateRoutesTest, PagesNeitherRepeatNorSkipAGroup) {
  for (int i = 0; i < 7; ++i) {
    write(QString("A/p%1.jpg").arg(i), photo(10 + i, 1000 * (i % 3)), 5);
    write(QString("B/p%1.jpg").arg(i), photo(10 + i, 1000 * (i % 3)), 1);
  }
  scan();
  const QStringList all = shapes(strict(policy("local", true)));
  ASSERT_EQ(all.size(), 7);
  QStringList paged;
  for (int offset = 0; offset < 7; offset += 3) {
    const QJsonObject page = strict(policy("local", true), 3, offset);
    paged << shapes(page);
    EXPECT_EQ(page.value("has_more").toBool(), offset + 3 < 7);
    EXPECT_EQ(page.value("total_exact_groups").toInt(), 7);
  }
  EXPECT_EQ(paged, all);

  // Past the end, however far (an offset near the largest number once overflowed with the
  // limit): an empty last page.
  for (const QString& offset : {QString("7"), QString("1000"), QString::number(LLONG_MAX - 1), QString::number(LLONG_MAX)}) {
    SCOPED_TRACE(offset.toStdString());
    ServiceHttp::Query query = policy("local", true);
    query << std::pair<QString, QString>{"limit", "200"} << std::pair<QString, QString>{"offset", offset};
    const HttpReply reply = get("api/duplicates/strict", query);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject page = QJsonDocument::fromJson(reply.body).object();
    EXPECT_TRUE(page.value("exact_duplicates").toArray().isEmpty());
    EXPECT_EQ(page.value("shown_exact_groups").toInt(), 0);
    EXPECT_EQ(page.value("total_exact_groups").toInt(), 7);
    EXPECT_FALSE(page.value("has_more").toBool());
  }
}

TEST_F(DuplicateRoutesTest, TrashMovesOnlyRedundantCopiesThatStillMatchTheirKeep) {
  write("A/keep.jpg", photo(20), 9);
  write("B/copy.jpg", photo(20), 5);
  write("C/copy.jpg", photo(20), 4);
  write("A/edited.jpg", photo(21), 9);
  write("B/edited.jpg", photo(21), 5);
  write("A/gone.jpg", photo(22), 9);
  write("B/gone.jpg", photo(22), 5);
  write("Backup/keep.jpg", photo(20), 30);
  scan();
  onVolume("Backup", "Backup");
  const ServiceHttp::Query filters = policy("all", true);
  ASSERT_EQ(strict(filters).value("total_exact_groups").toInt(), 3);
  const auto before = orvane::Revision::read(service.db.reader()).dbRevision;

  // Edited after the search, and a keep copy deleted behind the index's back.
  ASSERT_TRUE(fixtures::writeFile(path("B/edited.jpg"), photo(23)));
  ASSERT_TRUE(QFile::remove(path("A/gone.jpg")));
  // A path the index does not hold refuses the whole request.
  const HttpReply refused =
      await(ServiceHttp::postJson(ServiceHttp::endpoint(service.url(""), "api/duplicates/trash", filters),
                                  {{"file_paths", QJsonArray{path("B/copy.jpg"), "/not/indexed.jpg"}}}, 30s));
  EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
  EXPECT_TRUE(QFileInfo::exists(path("B/copy.jpg")));
  const QJsonObject reply = trash({path("B/copy.jpg"), path("C/copy.jpg"), path("A/keep.jpg"), path("Backup/keep.jpg"),
                                   path("B/edited.jpg"), path("B/gone.jpg")},
                                  filters);
  EXPECT_EQ(reply.value("trashed_count").toInt(), 2);
  EXPECT_EQ(reply.value("trashed_files").toArray(), QJsonArray({path("B/copy.jpg"), path("C/copy.jpg")}));
  EXPECT_EQ(errors(reply), (QStringList{"这是要保留的母本，未移入回收站。", "这是受保护的外接硬盘备份，未移入回收站。",
                                        "文件在查找重复后已改动，未移入回收站。",
                                        "保留的母本已不在原处，副本未移入回收站。"}));
  EXPECT_FALSE(QFileInfo::exists(path("B/copy.jpg")));
  EXPECT_EQ(read(homeTrash + "/files/copy.jpg"), photo(20));
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/copy.jpg.trashinfo"));
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/copy.2.jpg.trashinfo"));
  for (const char* kept : {"A/keep.jpg", "Backup/keep.jpg", "B/edited.jpg", "B/gone.jpg"}) {
    EXPECT_TRUE(QFileInfo::exists(path(kept))) << kept;
  }
  EXPECT_GT(orvane::Revision::read(service.db.reader()).dbRevision, before);
  // The edited file and the lost keep copy end their groups; the cleaned group keeps its backup.
  EXPECT_EQ(shapes(strict(filters)), QStringList{});
  EXPECT_EQ(shapes(strict(policy("all", false))), QStringList{"A/keep.jpg |  |  | Backup/keep.jpg"});

  // The batch comes back byte for byte.
  const HttpReply restored = await(ServiceHttp::postJson(service.url("api/trash/restore"),
                                                         {{"batch_id", reply.value("batch_id").toString()}}, 30s));
  ASSERT_EQ(restored.status, 200);
  EXPECT_EQ(read(path("B/copy.jpg")), photo(20));
  EXPECT_EQ(read(path("C/copy.jpg")), photo(20));
  EXPECT_EQ(strict(filters).value("total_exact_groups").toInt(), 1);
}

TEST_F(DuplicateRoutesTest, CleanupPlanListsEveryRedundantCopy) {
  write("A/x.jpg", photo(30), 9);
  write("B/x.jpg", photo(30), 5);
  write("C/x.jpg", photo(30), 4);
  write("A/y.jpg", photo(31, 100), 9);
  write("B/y.jpg", photo(31, 100), 5);
  write("Backup/z.jpg", photo(32), 9);
  write("A/z.jpg", photo(32), 5);
  scan();
  onVolume("Backup", "Backup");
  const HttpReply reply = get("api/duplicates/cleanup-plan", policy("local", true));
  ASSERT_EQ(reply.status, 200);
  const QJsonObject plan = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(plan.value("clean_group_count").toInt(), 2);
  EXPECT_EQ(plan.value("total_delete_files").toInt(), 3);
  EXPECT_EQ(plan.value("groups")[0].toObject().value("keep_path").toString(), path("A/x.jpg"));
  EXPECT_EQ(plan.value("groups")[0].toObject().value("delete_paths").toArray(), QJsonArray({path("B/x.jpg"), path("C/x.jpg")}));
  EXPECT_NEAR(plan.value("cleanup_mb").toDouble(), (photo(30).size() * 2 + photo(31, 100).size()) / 1048576.0, 1e-9);
  // With every volume in view, z's only other copy is the drive's backup: left alone.
  const QJsonObject all = QJsonDocument::fromJson(get("api/duplicates/cleanup-plan", policy("all", true)).body).object();
  EXPECT_EQ(all.value("clean_group_count").toInt(), 2);
  EXPECT_EQ(all.value("protected_group_count").toInt(), 1);
}

TEST_F(DuplicateRoutesTest, AHandOffShowsTheGroupsOfItsPaths) {
  write("A/x.jpg", photo(40), 9);
  write("B/x.jpg", photo(40), 5);
  write("A/y.jpg", photo(41), 9);
  write("B/y.jpg", photo(41), 5);
  write("A/alone.jpg", photo(42));
  scan();
  const HttpReply reply = await(ServiceHttp::postJson(service.url("api/handoff/resolve"),
                                                      {{"target", "duplicates"},
                                                       {"source", "gallerySelection"},
                                                       {"paths", QJsonArray{path("B/y.jpg"), path("A/alone.jpg")}},
                                                       {"scope", "local"},
                                                       {"protect_external_backups", true}},
                                                      30s));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(object.value("accepted_count").toInt(), 1);
  EXPECT_TRUE(object.value("excluded_summary").toString().contains("1 项没有完全相同的副本"));
  EXPECT_EQ(shapes(object), QStringList{"A/y.jpg | B/y.jpg | "});
  EXPECT_FALSE(object.value("has_more").toBool());
  EXPECT_EQ(object.value("total_exact_groups").toInt(), 1);
  EXPECT_GE(object.value("db_revision").toInteger(), 1);
}

TEST_F(DuplicateRoutesTest, MalformedRequestsAreRefused) {
  EXPECT_EQ(get("api/duplicates/strict", {{"scope", "everywhere"}}).status, 400);
  EXPECT_EQ(get("api/duplicates/strict", {{"photography_only", "yes"}}).status, 400);
  EXPECT_EQ(get("api/duplicates/cleanup-plan", {{"protect_external_backups", "maybe"}}).status, 400);
  const QUrl trashUrl = ServiceHttp::endpoint(service.url(""), "api/duplicates/trash");
  EXPECT_EQ(await(ServiceHttp::postJson(trashUrl, {{"file_paths", "x"}}, 10s)).status, 400);
  EXPECT_EQ(await(ServiceHttp::postJson(trashUrl, {{"file_paths", QJsonArray{1}}}, 10s)).status, 400);
  // Defaults: local scope, backups protected, every kind of photo.
  EXPECT_EQ(get("api/duplicates/strict", {}).status, 200);
}

}  // namespace
