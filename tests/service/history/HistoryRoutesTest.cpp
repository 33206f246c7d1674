/*
 * Drives the history, trash-restore, GPS and task routes of a running service over HTTP and checks
 * their answers against the files on disk and the index. Tests that undo start from an operation
 * record: a trash or GPS write makes one, or a test plants it straight in the database, and its id
 * then leads to the detail and undo routes. Photos are written and scanned before a route acts on
 * them, so the index knows them. The rest cover backup bounds given through the environment, which
 * need a service process of their own, and the task overview with its scan stop.
 */
#include "LibraryRoutesTest.h"
#include "journal/Backups.h"
#include "journal/Operations.h"

#include "CoreServiceProcess.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <QRegularExpression>

#include <atomic>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

class HistoryRoutesTest : public LibraryRoutesTest {
 protected:
  // A status other than `expected` fails the test but does not end it, and the parsed body is
  // returned either way. A body that is no JSON object comes back as an empty one, whose values
  // read as 0, false or an empty string.
  QJsonObject post(const QString& endpoint, const QJsonObject& body, int expected = 200) {
    const HttpReply reply = await(ServiceHttp::postJson(service.url(endpoint), body, 30s));
    EXPECT_EQ(reply.status, expected) << endpoint.toStdString() << " " << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  // The undo is a POST without a body: the operation is named by the path alone. Refusals are
  // asked for through `expected`, 409 for a record that cannot be undone and 404 for an unknown
  // id.
  QJsonObject undo(const QString& opId, int expected = 200) {
    const HttpReply reply =
        await(ServiceHttp::postEmpty(service.url("api/history/operations/" + opId + "/undo"), 30s));
    EXPECT_EQ(reply.status, expected) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject json(const QString& endpoint, const ServiceHttp::Query& query = {}, int expected = 200) {
    const HttpReply reply = get(endpoint, query);
    EXPECT_EQ(reply.status, expected) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  // Expects exactly one record of this kind and returns it as it stands now. The object is a
  // snapshot, so tests call this again after an undo to see the new state. It does not fit a test
  // that makes two operations of one kind.
  QJsonObject only(const QString& kind) {
    const QJsonObject list = json("api/history/operations", {{"kind", kind}, {"limit", "120"}});
    EXPECT_EQ(list.value("operations").toArray().size(), 1) << QJsonDocument(list).toJson().toStdString();
    return list.value("operations").toArray().first().toObject();
  }
  // Asks the index itself rather than a route, so a restored file that is on disk but was not put
  // back in the index is noticed.
  bool indexed(const QString& file) {
    auto st = service.db.reader().prepare("SELECT 1 FROM files WHERE path = ?");
    st.bind(1, file.toStdString());
    return st.step();
  }
  // Finds where a file lies in the Trash by its original path, read from the operation's own
  // entries; the operation must already be recorded. Without a matching entry the result is a null
  // string, and removing that path fails the caller's assertion.
  QString trashed(const QString& opId, const QString& file) {
    const auto op = orvane::Operations::find(service.db.reader(), opId.toStdString());
    for (const auto& e : op->entries) {
      if (e.indexPath == file.toStdString()) return QString::fromStdString(e.trashPath);
    }
    return {};
  }
};

TEST_F(HistoryRoutesTest, TrashBatchIsListedDetailedUndoneOnceAndSeenByTheRestoreRoute) {
  for (int i = 0; i < 3; ++i) write(QString("p%1.jpg").arg(i), photo(i));
  scan();
  const QStringList files{path("p0.jpg"), path("p1.jpg"), path("p2.jpg")};
  const QJsonObject moved = post("api/macos/trash", {{"file_paths", QJsonArray::fromStringList(files)}});
  // The batch id returned by the trash route is also the operation's id, so the same value serves
  // the history routes and the restore route below.
  const QString batch = moved.value("batch_id").toString();

  QJsonObject op = only("trash");
  EXPECT_EQ(op.value("op_id").toString(), batch);
  EXPECT_EQ(op.value("status").toString(), "done");
  EXPECT_EQ(op.value("total").toInt(), 3);
  EXPECT_EQ(op.value("succeeded").toInt(), 3);
  EXPECT_TRUE(op.value("can_undo").toBool());
  EXPECT_EQ(op.value("undo_capability").toString(), "full");
  // These keys must be present as strings even when there is nothing to tell: an empty string
  // passes, a null or an absent key does not.
  for (const char* key : {"title", "summary", "created_at", "finished_at", "limitation", "error"}) {
    EXPECT_TRUE(op.value(key).isString()) << key;
  }
  EXPECT_TRUE(json("api/history/operations", {{"kind", "gps_edit"}, {"limit", "120"}}).value("operations").toArray().isEmpty());

  const QJsonObject detail = json("api/history/operations/" + batch);
  const QJsonArray entries = detail.value("entries").toArray();
  ASSERT_EQ(entries.size(), 3);
  // Entries keep the order of the request, which lets the first entry be compared with the first
  // path sent.
  EXPECT_EQ(entries[0].toObject().value("file_path").toString(), files[0]);
  EXPECT_EQ(entries[0].toObject().value("status").toString(), "restorable");
  EXPECT_EQ(entries[0].toObject().value("write_mode").toString(), "trash");
  EXPECT_TRUE(entries[0].toObject().value("trash_path").toString().startsWith(homeTrash));

  const QJsonObject answer = undo(batch);
  EXPECT_EQ(answer.value("restored").toInt(), 3);
  EXPECT_EQ(answer.value("conflict_count").toInt(), 0);
  EXPECT_FALSE(answer.value("already_undone").toBool());
  for (const auto& file : files) {
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(indexed(file)) << file.toStdString();
  }
  // Still a single trash record: the undo changes the state of the existing one instead of adding
  // another.
  op = only("trash");
  EXPECT_EQ(op.value("status").toString(), "undone");
  EXPECT_EQ(op.value("undone").toInt(), 3);
  EXPECT_FALSE(op.value("can_undo").toBool());

  // The repeat, through either route, finds nothing left to put back.
  const QJsonObject again = undo(batch);
  EXPECT_TRUE(again.value("already_undone").toBool());
  EXPECT_EQ(again.value("restored").toInt(), 0);
  EXPECT_EQ(post("api/trash/restore", {{"batch_id", batch}}).value("restored_count").toInt(), 0);
}

// Four files of one batch meet four different fates, and each is judged on its own: three
// conflicts do not hold back the fourth file, and with one file restored the answer is still 200.
TEST_F(HistoryRoutesTest, UndoRestoresOnlyWhatIsSafeAndTellsEachRefusal) {
  for (int i = 0; i < 4; ++i) write(QString("p%1.jpg").arg(i), photo(i));
  scan();
  QStringList files;
  for (int i = 0; i < 4; ++i) files << path(QString("p%1.jpg").arg(i));
  const QString batch = post("api/macos/trash", {{"file_paths", QJsonArray::fromStringList(files)}}).value("batch_id").toString();

  // Emptied from the Trash; taken at the original path; edited in the Trash; untouched.
  ASSERT_TRUE(QFile::remove(trashed(batch, files[0])));
  // Different content from the trashed p1.jpg, so the comparison after the undo can tell whether
  // the newcomer was kept.
  const QByteArray newcomer = photo(9);
  write("p1.jpg", newcomer);
  {
    // The inner scope closes the file, which flushes the appended bytes to disk before the undo
    // looks at it.
    QFile edited(trashed(batch, files[2]));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("edit");
  }

  const QJsonObject answer = undo(batch);
  EXPECT_EQ(answer.value("restored").toInt(), 1);
  EXPECT_EQ(answer.value("conflict_count").toInt(), 3);
  // Keyed by path, so the check does not depend on the order in which the conflicts are reported.
  QMap<QString, QString> reasons;
  for (const auto& c : answer.value("conflicts").toArray()) {
    reasons[c.toObject().value("path").toString()] = c.toObject().value("reason").toString();
  }
  EXPECT_EQ(reasons, (QMap<QString, QString>{{files[0], "missing"}, {files[1], "replaced"}, {files[2], "modified"}}));
  EXPECT_EQ(read(files[1]), newcomer) << "a file standing at the path is never overwritten";
  EXPECT_FALSE(QFileInfo::exists(files[2]));
  EXPECT_TRUE(QFileInfo::exists(files[3]));

  const QJsonObject op = only("trash");
  EXPECT_EQ(op.value("status").toString(), "partial_undone");
  EXPECT_EQ(op.value("conflict_count").toInt(), 3);
  EXPECT_TRUE(op.value("can_undo").toBool()) << "the refused files may be retried";
  const QJsonArray entries = json("api/history/operations/" + batch).value("entries").toArray();
  EXPECT_EQ(entries[1].toObject().value("status").toString(), "undo_conflict");
  EXPECT_FALSE(entries[1].toObject().value("error").toString().isEmpty());
  EXPECT_EQ(entries[3].toObject().value("status").toString(), "undone");

  // Once the way is clear the taken one comes back; the others stay refused.
  ASSERT_TRUE(QFile::remove(files[1]));
  // Of the four files one was restored by the first undo and is not counted again. The retry
  // therefore brings back p1.jpg and refuses two: the one missing from the Trash and the edited
  // one.
  const QJsonObject retry = undo(batch);
  EXPECT_EQ(retry.value("restored").toInt(), 1);
  EXPECT_EQ(retry.value("conflict_count").toInt(), 2);
  EXPECT_TRUE(QFileInfo::exists(files[1]));
}

TEST_F(HistoryRoutesTest, RefusesWhatCannotBeUndoneWithAReason) {
  // Records are planted directly in the states to be refused: one without any entries, one still
  // running, and one whose single file failed and has no Trash path.
  service.db.write([](orvane::Connection& db) {
    orvane::Operations::record(db, {"gps-1", "gps_edit", "done", "2026-01-01T10:00:00", "2026-01-01T10:00:01", {}});
    orvane::Operations::record(db, {"trash-running", "trash", "running", "2026-01-01T10:00:00", "", {}});
    orvane::Operations::record(db, {"trash-empty", "trash", "failed", "2026-01-01T10:00:00", "", {{"/x/a.jpg", "/x/a.jpg", "", "", "failed", "文件不存在。"}}});
  });
  for (const char* id : {"gps-1", "trash-running", "trash-empty"}) {
    const QJsonObject refusal = undo(id, 409);
    EXPECT_FALSE(refusal.value("detail").toString().isEmpty()) << id;
  }
  EXPECT_FALSE(undo("nope", 404).value("detail").toString().isEmpty());
  const QJsonObject gps = only("gps_edit");
  EXPECT_FALSE(gps.value("can_undo").toBool()) << "a record without files has nothing to undo";
  // The capability and `can_undo` are separate answers: this record reads "full" although it has
  // nothing to undo.
  EXPECT_EQ(gps.value("undo_capability").toString(), "full");
  const QJsonObject failed = json("api/history/operations", {{"kind", "trash"}, {"limit", "1"}}).value("operations").toArray()[0].toObject();
  EXPECT_EQ(json("api/history/operations", {{"kind", "all"}, {"limit", "120"}}).value("total").toInt(), 3);
  EXPECT_FALSE(failed.value("can_undo").toBool());
  // Kinds are matched with their case, so "Trash" is a bad request rather than an empty list, and
  // so is a limit of 0.
  json("api/history/operations", {{"kind", "Trash"}, {"limit", "120"}}, 400);
  json("api/history/operations", {{"kind", "all"}, {"limit", "0"}}, 400);
  json("api/history/operations/nope", {}, 404);
}

// An undo that puts nothing back answers 409 with the reason, and a batch whose files left
// the Trash for good stops offering an undo.
TEST_F(HistoryRoutesTest, AnUndoThatRestoresNothingIsRefusedAndAnEmptiedBatchOffersNone) {
  for (int i = 0; i < 2; ++i) write(QString("p%1.jpg").arg(i), photo(i));
  scan();
  const QStringList files{path("p0.jpg"), path("p1.jpg")};
  // Two requests make two operations, so one can be blocked at its original place and the other
  // emptied from the Trash independently.
  const QString taken = post("api/macos/trash", {{"file_paths", QJsonArray{files[0]}}}).value("batch_id").toString();
  const QString emptied = post("api/macos/trash", {{"file_paths", QJsonArray{files[1]}}}).value("batch_id").toString();

  // Something else now stands at the first file's place: nothing can go back.
  write("p0.jpg", photo(7));
  // With one file in the batch and that one refused, nothing is restored, hence 409 instead of the
  // 200 given to a partly successful undo. The conflicts are still listed in the refusal.
  const QJsonObject refused = undo(taken, 409);
  EXPECT_TRUE(refused.value("detail").toString().contains("原位置已有同名文件")) << refused.value("detail").toString().toStdString();
  EXPECT_EQ(refused.value("conflicts").toArray().size(), 1);
  EXPECT_EQ(read(files[0]), photo(7));
  QJsonObject op = json("api/history/operations/" + taken);
  EXPECT_EQ(op.value("entries").toArray()[0].toObject().value("status").toString(), "undo_conflict");
  // Picks a record out of the list by id, since two trash operations exist here. It asks the route
  // anew on each call, so it shows the state at that moment, and gives an empty object when the id
  // is not listed.
  const auto listed = [&](const QString& id) {
    for (const auto& o : json("api/history/operations", {{"kind", "trash"}, {"limit", "120"}}).value("operations").toArray()) {
      if (o.toObject().value("op_id").toString() == id) return o.toObject();
    }
    return QJsonObject();
  };
  EXPECT_TRUE(listed(taken).value("can_undo").toBool()) << "still in the Trash: may be retried";

  // The Trash emptied: the record stops offering an undo, and one asked anyway is refused.
  ASSERT_TRUE(QFile::remove(trashed(emptied, files[1])));
  // No undo was tried since the file was removed, so the listing itself has to notice that it is
  // gone from the Trash.
  EXPECT_FALSE(listed(emptied).value("can_undo").toBool());
  const QJsonObject gone = undo(emptied, 409);
  EXPECT_TRUE(gone.value("detail").toString().contains("回收站中已找不到")) << gone.value("detail").toString().toStdString();
}

// Past the bound, only what an undo reads from a kept original loses its undo: a RAW's sidecar
// written by the same GPS write is still put back, and the rewritten JPEG stays as written.
TEST_F(HistoryRoutesTest, BackupsPastTheirBoundTakeOnlyTheUndoThatReadsThem) {
  write("a.jpg", fixtures::jpeg(40, 30));
  // The length is given because the header ends in a zero byte; without it the array would stop
  // after three bytes and the file would lack a full TIFF signature.
  write("b.nef", QByteArray("II*\0", 4) + QByteArray(30000, 'r'));
  scan();
  // One request leads to two kinds of write: the JPEG is rewritten with the position embedded,
  // while the RAW gets a sidecar, b.xmp, beside it.
  const QJsonObject done = post("api/map/assign-gps", {{"file_paths", QJsonArray{path("a.jpg"), path("b.nef")}},
                                                       {"latitude", 31.2304},
                                                       {"longitude", 121.4737},
                                                       {"write_exif", true},
                                                       {"update_file_time", false}});
  const QString op = done.value("op_id").toString();
  ASSERT_TRUE(QFileInfo::exists(path("b.xmp"))) << QJsonDocument(done).toJson().toStdString();
  const QByteArray written = read(path("a.jpg"));
  service.db.write([&](orvane::Connection& db) {
    // Backdating the record makes its backups old enough for `tidy` to let go of them without any
    // waiting.
    db.prepare("UPDATE operations SET created_at = '2000-01-01T00:00:00' WHERE op_id = ?").bind(1, op.toStdString()).run();
  });

  orvane::Backups::tidy(service.db, service.context.dataDir);
  const auto record = orvane::Operations::find(service.db.reader(), op.toStdString());
  ASSERT_TRUE(record);
  std::map<std::string, std::string> statuses;
  // Keyed by write mode, which works because the two files were written in different modes; two
  // entries of the same mode would overwrite each other here.
  for (const auto& e : record->entries) statuses[e.writeMode] = e.status;
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"embedded", "expired"}, {"sidecar", "success"}}));
  EXPECT_TRUE(only("gps_edit").value("can_undo").toBool());

  const QJsonObject undone = undo(op);
  // There was no sidecar before the write, so restoring that state means removing b.xmp. The
  // expired JPEG entry is not counted as restored.
  EXPECT_EQ(undone.value("restored").toInt(), 1) << QJsonDocument(undone).toJson().toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("b.xmp")));
  EXPECT_EQ(read(path("a.jpg")), written) << "what the write did to the JPEG stands";
  EXPECT_FALSE(only("gps_edit").value("can_undo").toBool());
}

// A bound the service cannot keep stops it before it touches anything, with the reason; 0 MB
// (only the newest write's originals) is a bound it keeps.
TEST(BackupBoundStart, ABoundThatCannotBeKeptIsRefusedBeforeAnythingIsTouched) {
  const struct {
    const char* variable;
    const char* value;
    const char* reason;
  } cases[] = {
      {"ORVANE_BACKUP_MAX_DAYS", "0", "would let go of every backup at once"},
      {"ORVANE_BACKUP_MAX_DAYS", "1.5", "is not a number of days"},
      {"ORVANE_BACKUP_MAX_MB", "-1", "is not a size in MB"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, with the data directory set to a subfolder that does not exist
    // yet, so its absence afterwards shows the service stopped before creating it.
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(c.variable, c.value);
    env.insert("ORVANE_CORE_DATA_DIR", data.path() + "/core");
    env.insert("ORVANE_PORT", QString::number(CoreServiceProcess::freePort()));
    process.setProcessEnvironment(env);
    // Both output streams are read as one, so the reason is found whichever of them it is written
    // to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(CoreServiceProcess::binary(), {"--server-only"});
    // Ending by itself is part of the check: a service that accepted the bound would keep running
    // and this wait would time out.
    ASSERT_TRUE(process.waitForFinished(5000)) << c.variable << "=" << c.value;
    const QByteArray said = process.readAll();
    EXPECT_NE(process.exitCode(), 0) << c.variable << "=" << c.value;
    EXPECT_TRUE(said.contains(QByteArray(c.variable) + "=" + c.value) && said.contains(c.reason)) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/core")) << "the data folder was made";
  }

  // Set in this process's own environment for the service to inherit, and unset before the result
  // is checked, so later tests in the same process do not start with it.
  qputenv("ORVANE_BACKUP_MAX_MB", "0");
  CoreServiceProcess kept;
  const bool started = kept.start();
  qunsetenv("ORVANE_BACKUP_MAX_MB");
  EXPECT_TRUE(started) << kept.output().toStdString();
}

TEST_F(HistoryRoutesTest, TaskOverviewListsKnownJobsAndStopsAScanBetweenFiles) {
  const QJsonObject idle = json("api/tasks/overview");
  EXPECT_TRUE(idle.value("tasks").toArray().isEmpty());
  EXPECT_TRUE(idle.value("db_revision").isDouble());
  // With no scan running there is nothing to stop, and the route says so with 409 and a reason.
  EXPECT_EQ(post("api/scan/stop", {}, 409).value("detail").toString().isEmpty(), false);

  // Stays false throughout, so the job waits at its first file until a stop is requested. It then
  // leaves the inner wait, counts that one file and ends the loop, giving a progress of 1 out of
  // 10.
  std::atomic<bool> release = false;
  std::atomic<bool> counted = false;
  auto scan = service.jobs.start("scan", [&](orvane::Job& job) {
    job.setTotal(10);
    counted = true;
    for (int i = 0; i < 10 && !job.stopRequested(); ++i) {
      while (!release && !job.stopRequested()) std::this_thread::sleep_for(5ms);
      job.addProcessed();
    }
  });
  // The overview is read once the job has counted its files on its own thread.
  for (int i = 0; i < 2000 && !counted; ++i) std::this_thread::sleep_for(5ms);
  // A job the task center does not know stays off its list.
  service.jobs.start("ai_scene", [](orvane::Job&) {});
  QJsonArray tasks = json("api/tasks/overview").value("tasks").toArray();
  // Ends the test here if the list is empty, as the first element is read next.
  ASSERT_EQ(tasks.size(), 1);
  QJsonObject task = tasks[0].toObject();
  EXPECT_EQ(task.value("kind").toString(), "scan");
  EXPECT_EQ(task.value("status").toString(), "running");
  EXPECT_TRUE(task.value("can_cancel").toBool());
  EXPECT_EQ(task.value("total").toInt(), 10);
  // The time must be UTC with exactly three digits of milliseconds, such as
  // 2026-01-01T10:00:00.000Z.
  const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
  EXPECT_TRUE(stamp.match(task.value("updated_at").toString()).hasMatch()) << task.value("updated_at").toString().toStdString();
  for (const char* key : {"task_id", "title", "detail", "honest_limitation", "op_id"}) EXPECT_TRUE(task.value(key).isString()) << key;

  post("api/scan/stop", {});
  // The stop is a request that the job notices on its own thread, so its end is awaited, for about
  // two seconds at most, before the final state is read.
  for (int i = 0; i < 400 && scan->isRunning(); ++i) std::this_thread::sleep_for(5ms);
  // A stopped job stays in the overview, now offering a retry in place of a cancel.
  task = json("api/tasks/overview").value("tasks").toArray()[0].toObject();
  EXPECT_EQ(task.value("status").toString(), "cancelled");
  EXPECT_FALSE(task.value("can_cancel").toBool());
  EXPECT_TRUE(task.value("can_retry").toBool());
  EXPECT_LT(task.value("progress").toInt(), 10);
}

}  // namespace
