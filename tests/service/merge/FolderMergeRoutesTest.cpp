#include "index/Indexer.h"
#include "index/Revision.h"
#include "journal/Operations.h"
#include "merge/FolderMerge.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "LibraryRoutesTest.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Every file below a folder by its relative path, hidden ones included.
QMap<QString, QByteArray> tree(const QString& folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    out.insert(QDir(folder).relativeFilePath(file), LibraryRoutesTest::read(file));
  }
  return out;
}

class FolderMergeRoutesTest : public LibraryRoutesTest {
 protected:
  QJsonObject pairs(const QString& scope, bool protect) {
    const HttpReply reply = get("api/folders/backup-pairs", {{"limit", "16"},
                                                              {"min_shared", "3"},
                                                              {"scope", scope},
                                                              {"protect_external_backups", protect ? "true" : "false"}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  HttpReply plan(const QString& target, const QString& source, const QString& scope = "local") {
    return get("api/folders/merge/plan",
               {{"target_folder", target}, {"source_folder", source}, {"scope", scope}, {"protect_external_backups", "true"}});
  }
  HttpReply start(const QString& target, const QString& source, bool trash) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.url(""), "api/folders/merge/start"),
                                       {{"target_folder", target},
                                        {"source_folder", source},
                                        {"trash_source_after", trash},
                                        {"scope", "local"},
                                        {"protect_external_backups", true}},
                                       30s));
  }
  // Polls the job until it leaves "starting" and "running".
  QJsonObject finished(const QString& jobId) {
    for (int i = 0; i < 400; ++i) {
      const HttpReply reply = get("api/folders/merge/status", {{"job_id", jobId}});
      EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
      const QJsonObject status = QJsonDocument::fromJson(reply.body).object();
      const QString state = status.value("state").toString();
      if (state != "starting" && state != "running") return status;
      QThread::msleep(25);
    }
    ADD_FAILURE() << "the merge never ended";
    return {};
  }
  QJsonObject merge(const QString& target, const QString& source, bool trash) {
    const HttpReply reply = start(target, source, trash);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return finished(QJsonDocument::fromJson(reply.body).object().value("job_id").toString());
  }

  // Source A: three photos B holds too (one under another name), three of its own and one
  // whose name B uses for other content.
  void backupFixture() {
    for (int i = 0; i < 3; ++i) write(QString("A/same%1.jpg").arg(i), photo(i));
    write("B/same0.jpg", photo(0));
    write("B/same1.jpg", photo(1));
    write("B/renamed.jpg", photo(2));
    for (int i = 3; i < 6; ++i) write(QString("A/own%1.jpg").arg(i), photo(i));
    write("A/clash.jpg", photo(7));
    write("B/clash.jpg", photo(8));
    write("B/more.jpg", photo(9));
  }

};

TEST_F(FolderMergeRoutesTest, PairsFoldersSharingIdenticalPhotosWithinTheScope) {
  backupFixture();
  // Two shared photos are below the least a pair needs; a folder inside A never pairs with A.
  write("C/same0.jpg", photo(0));
  write("C/same1.jpg", photo(1));
  for (int i = 0; i < 3; ++i) write(QString("A/Sub/same%1.jpg").arg(i), photo(i));
  write("D/x.jpg", photo(20));
  write("E/x.jpg", photo(20));
  write("E/y.jpg", photo(21));
  write("D/y.jpg", photo(21));
  write("E/z.jpg", photo(22));
  write("D/z.jpg", photo(22));
  scan();

  QJsonObject reply = pairs("local", true);
  QStringList ids;
  for (const auto& p : reply.value("pairs").toArray()) ids << p.toObject().value("id").toString().remove(root + "/");
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"A/Sub|B", "A|B", "D|E"}));
  EXPECT_EQ(reply.value("total_pairs").toInt(), 3);
  QJsonObject ab;
  for (const auto& p : reply.value("pairs").toArray()) {
    if (p.toObject().value("id").toString() == path("A") + "|" + path("B")) ab = p.toObject();
  }
  EXPECT_EQ(ab.value("shared_groups").toInt(), 3);
  EXPECT_EQ(ab.value("reclaimable_bytes").toInteger(), photo(0).size() + photo(1).size() + photo(2).size());
  // A holds seven photos, B five: A is the one to keep.
  EXPECT_EQ(ab.value("suggested_target").toString(), "a");
  EXPECT_EQ(ab.value("folder_a").toObject().value("photo_count").toInt(), 7);
  EXPECT_EQ(ab.value("folder_b").toObject().value("name").toString(), "B");
  EXPECT_EQ(ab.value("preview_paths").toArray().size(), 3);

  // E on a card: with protection the cross-drive pair is left out, without it it shows; the
  // local scope never sees the card.
  onVolume("E", "Card");
  auto idsOf = [&](const QJsonObject& r) {
    QStringList out;
    for (const auto& p : r.value("pairs").toArray()) out << p.toObject().value("id").toString().remove(root + "/");
    return out;
  };
  EXPECT_FALSE(idsOf(pairs("all", true)).contains("D|E"));
  EXPECT_TRUE(idsOf(pairs("all", false)).contains("D|E"));
  EXPECT_FALSE(idsOf(pairs("local", false)).contains("D|E"));
}

TEST_F(FolderMergeRoutesTest, PlanCountsWhatToCopyAndWhetherTheSourceMayGo) {
  backupFixture();
  scan();
  HttpReply reply = plan(path("B"), path("A"));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  QJsonObject p = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(p.value("copy_count").toInt(), 4);
  EXPECT_EQ(p.value("skipped_duplicate_files").toInt(), 3);
  EXPECT_EQ(p.value("copy_bytes").toInteger(), photo(3).size() + photo(4).size() + photo(5).size() + photo(7).size());
  EXPECT_TRUE(p.value("source_can_trash").toBool());
  EXPECT_FALSE(p.value("already_merged").toBool());
  EXPECT_EQ(p.value("target").toObject().value("path").toString(), path("B"));

  // A file the library does not hold (a document, a sidecar) would leave with the folder.
  write("A/notes.txt", "keep me");
  reply = plan(path("B"), path("A"));
  p = QJsonDocument::fromJson(reply.body).object();
  EXPECT_FALSE(p.value("source_can_trash").toBool());
  EXPECT_EQ(p.value("source_unmanaged_count").toInt(), 1);
  EXPECT_EQ(p.value("source_unmanaged_examples").toArray().at(0).toString(), "notes.txt");
  EXPECT_TRUE(p.value("source_trash_block_reason").toString().contains("notes.txt"));

  const struct {
    QString target, source;
    int status;
  } refusals[] = {
      {path("A"), path("A"), 400},
      {path("A"), path("A/Inner"), 400},
      {root + "/../elsewhere", path("A"), 400},
      {tmp.path(), path("A"), 403},
      {path("Missing"), path("A"), 404},
  };
  ASSERT_TRUE(QDir().mkpath(path("A/Inner")));
  for (const auto& c : refusals) {
    const HttpReply refused = plan(c.target, c.source);
    EXPECT_EQ(refused.status, c.status) << c.target.toStdString() << " <- " << c.source.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(refused.body).object().value("detail").isString());
  }
}

TEST_F(FolderMergeRoutesTest, MergeCopiesVerifiedRenamesClashesAndTrashesTheSourceForUndo) {
  backupFixture();
  scan();
  const auto before = tree(path("A"));
  const QJsonObject status = merge(path("B"), path("A"), true);
  EXPECT_EQ(status.value("state").toString(), "done") << QJsonDocument(status).toJson().toStdString();
  EXPECT_EQ(status.value("copied_files").toInt(), 4);
  EXPECT_EQ(status.value("skipped_files").toInt(), 3);
  EXPECT_EQ(status.value("failed_files").toInt(), 0);
  EXPECT_TRUE(status.value("source_trashed").toBool());
  EXPECT_EQ(status.value("message").toString(), "智能合并完成（补齐 4 张），多余文件夹已安全移入回收站");

  // The target holds the union; B's own clash.jpg is untouched and A's sits beside it.
  const auto target = tree(path("B"));
  EXPECT_EQ(target.value("clash.jpg"), photo(8));
  EXPECT_EQ(target.value("clash (2).jpg"), photo(7));
  for (int i = 3; i < 6; ++i) EXPECT_EQ(target.value(QString("own%1.jpg").arg(i)), photo(i));
  EXPECT_EQ(target.size(), 9);  // no temporary file left
  // The source lies whole in the desktop Trash, with its info file.
  EXPECT_FALSE(QFileInfo::exists(path("A")));
  EXPECT_EQ(tree(homeTrash + "/files/A"), before);
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/info/A.trashinfo"));
  // The copies are in the index, the source's files are not.
  auto count = [&](const QString& folder) {
    auto st = service.db.reader().prepare("SELECT COUNT(*) FROM files WHERE dir = ?");
    st.bind(1, path(folder).toStdString());
    return st.step() ? st.int64(0) : -1;
  };
  EXPECT_EQ(count("B"), 9);
  EXPECT_EQ(count("A"), 0);

  // Undo puts the folder back as it was.
  const HttpReply restored = await(ServiceHttp::postJson(ServiceHttp::endpoint(service.url(""), "api/trash/restore"),
                                                         {{"batch_id", status.value("trash_batch_id").toString()}}, 30s));
  EXPECT_EQ(restored.status, 200) << restored.body.toStdString();
  EXPECT_EQ(tree(path("A")), before);
  EXPECT_EQ(count("A"), 7);

  EXPECT_EQ(get("api/folders/merge/status", {{"job_id", "nope"}}).status, 404);
}

// The history holds the merge file by file; its undo takes back only the copies unchanged since.
TEST_F(FolderMergeRoutesTest, HistoryRecordsTheCopiesAndItsUndoSparesAnEditedOne) {
  backupFixture();
  scan();
  const QJsonObject status = merge(path("B"), path("A"), false);
  const QString opId = status.value("op_id").toString();
  ASSERT_FALSE(opId.isEmpty()) << QJsonDocument(status).toJson().toStdString();
  const HttpReply detailReply = get("api/history/operations/" + opId, {});
  ASSERT_EQ(detailReply.status, 200);
  const QJsonArray entries = QJsonDocument::fromJson(detailReply.body).object().value("entries").toArray();
  ASSERT_EQ(entries.size(), 4);
  QString edited;
  for (const auto& e : entries) {
    const QJsonObject entry = e.toObject();
    EXPECT_EQ(entry.value("status").toString(), "copied");
    EXPECT_EQ(entry.value("write_mode").toString(), "copy");
    EXPECT_TRUE(entry.value("source_path").toString().startsWith(path("A")));
    if (entry.value("file_path").toString().endsWith("own3.jpg")) edited = entry.value("file_path").toString();
  }
  ASSERT_FALSE(edited.isEmpty());
  write("B/own3.jpg", photo(30));

  const HttpReply undone = await(ServiceHttp::postEmpty(service.url("api/history/operations/" + opId + "/undo"), 30s));
  ASSERT_EQ(undone.status, 200) << undone.body.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(undone.body).object();
  EXPECT_EQ(answer.value("restored").toInt(), 3);
  EXPECT_EQ(answer.value("conflict_count").toInt(), 1);
  EXPECT_EQ(answer.value("conflicts").toArray()[0].toObject().value("reason").toString(), "modified");
  EXPECT_EQ(read(edited), photo(30)) << "an edited copy stays";
  EXPECT_FALSE(QFileInfo::exists(path("B/own4.jpg")));
  EXPECT_TRUE(QFileInfo::exists(path("A/own4.jpg"))) << "the source is untouched";
  EXPECT_EQ(tree(path("B")).value("same0.jpg"), photo(0)) << "files the target held before stay";
}

TEST_F(FolderMergeRoutesTest, ASourceWithFilesOutsideTheLibraryIsMergedButKept) {
  backupFixture();
  scan();
  write("A/notes.txt", "keep me");
  const QJsonObject status = merge(path("B"), path("A"), true);
  EXPECT_EQ(status.value("state").toString(), "done");
  EXPECT_EQ(status.value("copied_files").toInt(), 4);
  EXPECT_FALSE(status.value("source_trashed").toBool());
  EXPECT_TRUE(status.value("source_trash_error").toString().contains("notes.txt"));
  EXPECT_EQ(read(path("A/notes.txt")), "keep me");
  // A second merge finds nothing left to copy.
  const QJsonObject again = merge(path("B"), path("A"), false);
  EXPECT_EQ(again.value("copied_files").toInt(), 0);
  EXPECT_EQ(again.value("skipped_files").toInt(), 7);
}

// A source left in place after its merge is a backup of the target: the duplicates keep the
// target's copies, though the index learnt the source's first and the copies keep its times,
// and the one-click cleanup moves none of what the merge brought.
TEST_F(FolderMergeRoutesTest, ASourceLeftAfterItsMergeIsABackupOfTheTarget) {
  backupFixture();
  scan();
  const QJsonObject status = merge(path("B"), path("A"), false);
  ASSERT_EQ(status.value("state").toString(), "done") << QJsonDocument(status).toJson().toStdString();
  const ServiceHttp::Query policy{{"scope", "local"}, {"protect_external_backups", "true"}};
  const QJsonObject page = QJsonDocument::fromJson(get("api/duplicates/strict", policy).body).object();
  const QJsonArray groups = page.value("exact_duplicates").toArray();
  ASSERT_EQ(groups.size(), 7) << QJsonDocument(page).toJson().toStdString();
  for (const auto& g : groups) {
    const QJsonObject group = g.toObject();
    EXPECT_TRUE(group.value("keep").toObject().value("file_path").toString().startsWith(path("B") + "/"))
        << QJsonDocument(group).toJson().toStdString();
    EXPECT_TRUE(group.value("to_delete").toArray().isEmpty());
  }
  const QJsonObject plan = QJsonDocument::fromJson(get("api/duplicates/cleanup-plan", policy).body).object();
  EXPECT_EQ(plan.value("total_delete_files").toInt(), 0) << QJsonDocument(plan).toJson().toStdString();
}

// A copy that cannot be written whole, or whose source changed, leaves nothing under a final
// name; a killed merge's temporary files are cleared.
// A restart settles a copy caught taking its name: the file under the name counts as the copy
// only when it is the copy itself, never the same photo that stood there already (the undo
// would move that one to the Trash); one that never landed was not reached, which is no failure.
TEST_F(FolderMergeRoutesTest, ARestartCountsAsCopiedOnlyTheCopyItself) {
  write("B/there.jpg", photo(4));
  write("B/placed.jpg", photo(5));
  write("B/old-record.jpg", photo(6));
  const auto inodeOf = [&](const QString& relative) {
    struct stat st {};
    ::lstat(path(relative).toUtf8().constData(), &st);
    return static_cast<std::int64_t>(st.st_ino);
  };
  struct Case {
    const char* file;
    std::optional<std::int64_t> copyInode;  // none: a record from before inodes were kept
    const char* settled;
  };
  const Case cases[] = {
      {"B/there.jpg", inodeOf("B/there.jpg") + 1, "skipped"},
      {"B/placed.jpg", inodeOf("B/placed.jpg"), "copied"},
      {"B/old-record.jpg", std::nullopt, "copied"},
  };
  orvane::Operation op{orvane::Operations::newId("folder_merge"), "folder_merge", "running", orvane::Operations::now(),
                       orvane::Operations::now(), {}};
  for (const Case& c : cases) {
    const std::string file = path(c.file).toStdString();
    orvane::OperationEntry entry{file, file, "", "", "copying", "", "copy", path("A/x.jpg").toStdString()};
    nlohmann::json before{{"temp", path("B/.orvane-merge-gone").toStdString()}};
    if (c.copyInode) before["inode"] = *c.copyInode;
    entry.beforeValues = before.dump();
    op.entries.push_back(entry);
  }
  service.db.write([&](orvane::Connection& db) { orvane::Operations::record(db, op); });
  service.stop();
  ASSERT_TRUE(service.start());
  const auto settled = orvane::Operations::find(service.db.reader(), op.opId);
  ASSERT_TRUE(settled && settled->entries.size() == std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(settled->entries[i].status, cases[i].settled) << cases[i].file;
  }
  EXPECT_EQ(read(path("B/there.jpg")), photo(4));
}

TEST_F(FolderMergeRoutesTest, ACopyNeverLeavesAPartialFileUnderItsName) {
  write("A/big.jpg", photo(1, 400000));
  write("A/small.jpg", photo(2));
  ASSERT_TRUE(QDir().mkpath(path("B")));
  auto file = [&](const QString& relative) {
    const std::string p = path(relative).toStdString();
    return orvane::MergeFile{p, relative.toStdString(), *orvane::FileStamp::of(p), {}, std::nullopt};
  };
  std::string placed, error;

  // The disk fills up halfway (a file size limit stands in for a full disk).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small{200000, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto full = orvane::FolderMerge::copyVerified(file("A/big.jpg"), path("B").toStdString(), placed, error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(full, orvane::FolderMerge::Copy::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(tree(path("B")).isEmpty());

  // The source changed after the plan saw it.
  orvane::MergeFile stale = file("A/small.jpg");
  write("A/small.jpg", photo(3));
  EXPECT_EQ(orvane::FolderMerge::copyVerified(stale, path("B").toStdString(), placed, error), orvane::FolderMerge::Copy::Failed);
  EXPECT_TRUE(tree(path("B")).isEmpty());

  EXPECT_EQ(orvane::FolderMerge::copyVerified(file("A/small.jpg"), path("B").toStdString(), placed, error),
            orvane::FolderMerge::Copy::Copied);
  EXPECT_EQ(read(path("B/small.jpg")), photo(3));
  EXPECT_EQ(orvane::FolderMerge::copyVerified(file("A/small.jpg"), path("B").toStdString(), placed, error),
            orvane::FolderMerge::Copy::AlreadyThere);

  write("B/Sub/.orvane-merge-abc123", "half");
  // A copy under way elsewhere into the same folder holds its temporary: that one stays.
  write("B/.orvane-merge-inflight", "copying");
  const int held = ::open(path("B/.orvane-merge-inflight").toUtf8().constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  orvane::FolderMerge::removeLeftovers(path("B").toStdString());
  EXPECT_TRUE(QFileInfo::exists(path("B/.orvane-merge-inflight")));
  ::close(held);
  orvane::FolderMerge::removeLeftovers(path("B").toStdString());
  EXPECT_EQ(tree(path("B")).keys(), QStringList{"small.jpg"});
}

}  // namespace
