#include "index/Database.h"
#include "index/Indexer.h"
#include "journal/Operations.h"
#include "trash/FreedesktopTrash.h"

#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "ServiceKill.h"

#include <httplib.h>

#include <QCoreApplication>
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
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 2500;

// The file of the running Trash batch that is about to move: journaled as moving, still in place.
std::optional<orvane::TrashedItem> aboutToMove(orvane::Connection& db) {
  auto st = db.prepare(
      "SELECT e.file_path, e.trash_path, e.info_path FROM operation_entries e JOIN operations o ON o.op_id = e.op_id "
      "WHERE o.kind = 'trash' AND o.status = 'running' AND e.status = 'moving'");
  while (st.step()) {
    if (QFileInfo::exists(QString::fromStdString(st.text(0)))) {
      return orvane::TrashedItem{st.text(0), st.text(1), st.text(2)};
    }
  }
  return std::nullopt;
}

// An item another program trashed from the same place, with the same bytes, in the slot.
bool placeOlderItem(const orvane::TrashedItem& slot) {
  return QFile::copy(QString::fromStdString(slot.originalPath), QString::fromStdString(slot.trashedPath)) &&
         fixtures::writeFile(QString::fromStdString(slot.infoPath),
                             QByteArray::fromStdString(orvane::FreedesktopTrash::infoText(
                                 orvane::FreedesktopTrash::encodePath(slot.originalPath), 1718000000)));
}

// Whether a move stopped here is at the fault: its journal names a slot it has not claimed. An
// older item may hold that slot already; a free one, another program takes now.
bool atTheFault(const orvane::TrashedItem& next) {
  if (QFileInfo::exists(QString::fromStdString(next.trashedPath))) return true;
  return !QFileInfo::exists(QString::fromStdString(next.infoPath)) && placeOlderItem(next);
}

// The names in `before` that `after` lacks, for a message.
std::string lost(const QStringList& before, const QStringList& after) {
  QStringList gone;
  for (const auto& name : before) {
    if (!after.contains(name)) gone << name;
  }
  return gone.join(", ").toStdString();
}

// Stops the service (SIGSTOP) now and then until the move under way is at the fault, and kills
// it (SIGKILL) there; false when the batch never got there.
bool killAtTheFault(qint64 pid, const QString& dataDir) {
  const auto stopped = [&] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
  };
  orvane::Connection db((dataDir + "/index.sqlite").toStdString(), true);
  for (int i = 0; i < 20000; ++i) {
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    for (int wait = 0; wait < 1000 && !stopped(); ++wait) QThread::usleep(100);
    bool fault = false;
    try {
      const auto next = aboutToMove(db);
      fault = next && atTheFault(*next);
    } catch (const orvane::DatabaseError&) {
    }
    if (fault) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      return true;
    }
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    QThread::usleep(200 + 300 * (i % 5));
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  return false;
}

// A real service over a scanned library, killed (SIGKILL) in the middle of a Trash move and
// of its undo, then started again on the same data.
class TrashCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = tmp.path() + "/Library";
    const QByteArray photo = fixtures::jpeg(8, 8);
    for (int i = 0; i < kFiles; ++i) {
      const QString file = library + QStringLiteral("/%1/p%2.jpg").arg(i / 250).arg(i);
      ASSERT_TRUE(fixtures::writeFile(file, photo));
      paths << file;
    }
    {
      QDir().mkpath(dataDir());
      orvane::Database db((dataDir() + "/index.sqlite").toStdString());
      orvane::Indexer indexer(db, dataDir().toStdString());
      indexer.registerRoot(library.toStdString(), "custom", "library");
      indexer.scanRoot(library.toStdString(), nullptr);
    }
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }

  QString dataDir() const { return tmp.path() + "/core"; }
  int inTrash() const { return QDir(homeTrash + "/files").entryList(QDir::Files).size(); }
  int inPlace() const {
    int n = 0;
    for (const auto& path : paths) n += QFileInfo::exists(path) ? 1 : 0;
    return n;
  }
  httplib::Result post(const char* route, const QJsonObject& body) const {
    httplib::Client client("127.0.0.1", service->port());
    client.set_default_headers({{"X-Orvane-Token", service->token().toStdString()}});
    client.set_read_timeout(120, 0);
    return client.Post(route, QJsonDocument(body).toJson().toStdString(), "application/json");
  }
  // Starts the request, kills the service once `progressed` holds, runs `whileDown`, and
  // starts it again.
  void killDuring(const char* route, const QJsonObject& body, const std::function<bool()>& progressed,
                  const std::function<void()>& whileDown = {}) {
    std::thread request([&] { post(route, body); });
    const bool underWay = servicekill::killWhenSeen(service->processId(), progressed);
    request.join();
    ASSERT_TRUE(underWay) << "the move did not get going";
    ASSERT_TRUE(service->waitForStopped(5000));
    if (whileDown) whileDown();
    service = std::make_unique<CoreServiceProcess>(dataDir());
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }
  std::optional<orvane::Operation> onlyBatch() const {
    orvane::Database db((dataDir() + "/index.sqlite").toStdString());
    auto st = db.reader().prepare("SELECT op_id FROM operations WHERE kind = 'trash'");
    if (!st.step()) return std::nullopt;
    const std::string id = st.text(0);
    EXPECT_FALSE(st.step()) << "one batch only";
    return orvane::Operations::find(db.reader(), id);
  }
  static std::map<std::string, int> statuses(const orvane::Operation& op) {
    std::map<std::string, int> count;
    for (const auto& e : op.entries) ++count[e.status];
    return count;
  }

  QTemporaryDir tmp;
  QString library;
  QString homeTrash;
  QStringList paths;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>(dataDir());
};

TEST_F(TrashCrashTest, AMoveOrUndoCutShortLeavesATruthfulUndoableBatch) {
  // Killed while moving: the batch is on record, each file told as it really is.
  killDuring("/api/macos/trash", {{"file_paths", QJsonArray::fromStringList(paths)}}, [&] { return inTrash() >= 200; });
  const int trashed = inTrash();
  ASSERT_LT(trashed, kFiles) << "the move ended before the kill";
  auto op = onlyBatch();
  ASSERT_TRUE(op);
  EXPECT_EQ(op->status, "partial");
  EXPECT_EQ(op->entries.size(), static_cast<size_t>(kFiles));
  auto count = statuses(*op);
  EXPECT_EQ(count["restorable"], trashed);
  // The files the batch never reached did not move, and did not fail either.
  EXPECT_EQ(count["skipped"], kFiles - trashed);
  EXPECT_EQ(count.size(), 2u);
  {
    httplib::Client client("127.0.0.1", service->port());
    client.set_default_headers({{"X-Orvane-Token", service->token().toStdString()}});
    const auto listed = client.Get("/api/history/operations?kind=trash&limit=1");
    ASSERT_TRUE(listed && listed->status == 200);
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(listed->body))["operations"][0].toObject();
    EXPECT_EQ(row["summary"].toString(),
              QStringLiteral("%1 个项目移入回收站，%2 个未移动").arg(trashed).arg(kFiles - trashed));
    EXPECT_EQ(row["failed"].toInt(), 0);
    EXPECT_EQ(row["status"].toString(), "partial");
  }
  EXPECT_EQ(inPlace(), kFiles - trashed);
  EXPECT_EQ(QDir(homeTrash + "/info").entryList(QDir::Files).size(), trashed) << "no claim on a slot is left behind";

  // Undone at once; then moved again whole, and killed while coming back.
  const auto first = post("/api/trash/restore", {{"batch_id", QString::fromStdString(op->opId)}});
  ASSERT_TRUE(first);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(first->body))["restored_count"].toInt(), trashed)
      << first->body;
  EXPECT_EQ(inPlace(), kFiles);
  EXPECT_EQ(inTrash(), 0);

  const auto again = post("/api/macos/trash", {{"file_paths", QJsonArray::fromStringList(paths)}});
  ASSERT_TRUE(again && again->status == 200);
  const QString batch = QJsonDocument::fromJson(QByteArray::fromStdString(again->body))["batch_id"].toString();
  ASSERT_EQ(inTrash(), kFiles);
  // A photo back before the kill is rewritten by another program before the restart: the
  // restart lists it as it reads now, not as it read when it left.
  QString edited;
  const auto editOneBack = [&] {
    for (const auto& file : paths) {
      if (!QFileInfo::exists(file)) continue;
      edited = file;
      ASSERT_TRUE(fixtures::writeFile(file, fixtures::jpeg(24, 16, {"2022:02:02 02:02:02"})));
      const struct timespec later[2] = {{1700000000, 0}, {1700000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, file.toUtf8().constData(), later, 0), 0);
      return;
    }
  };
  killDuring("/api/trash/restore", {{"batch_id", batch}}, [&] { return inPlace() >= 200; }, editOneBack);
  const int back = inPlace();
  ASSERT_LT(back, kFiles) << "the undo ended before the kill";
  ASSERT_FALSE(edited.isEmpty());
  {
    orvane::Database db((dataDir() + "/index.sqlite").toStdString());
    auto rows = db.reader().prepare("SELECT path, width, capture_time FROM files");
    int indexed = 0;
    while (rows.step()) {
      ++indexed;
      const bool isEdited = rows.text(0) == edited.toStdString();
      EXPECT_EQ(rows.int64(1), isEdited ? 24 : 8) << rows.text(0);
      if (isEdited) {
        EXPECT_EQ(rows.optText(2), "2022:02:02 02:02:02");
      }
    }
    EXPECT_EQ(indexed, back) << "every file back is listed, and only those";
    const auto undo = orvane::Operations::find(db.reader(), batch.toStdString());
    ASSERT_TRUE(undo);
    count = statuses(*undo);
    EXPECT_EQ(count["undone"], back) << "files back are told so";
    EXPECT_EQ(count["restorable"], kFiles - back);
    EXPECT_EQ(undo->status, "partial_undone");
  }
  // The retry brings back the rest and fails none.
  const auto rest = post("/api/trash/restore", {{"batch_id", batch}});
  ASSERT_TRUE(rest);
  const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(rest->body)).object();
  EXPECT_EQ(reply["restored_count"].toInt(), kFiles - back);
  EXPECT_TRUE(reply["failed_files"].toArray().isEmpty()) << rest->body;
  EXPECT_EQ(reply["status"], "undone");
  EXPECT_EQ(inPlace(), kFiles);
  EXPECT_EQ(inTrash(), 0);
}

// An older item from the same place, with the same bytes, holds the first name in the Trash
// for every file. Killed with a move at the fault (its journal naming a slot it never
// claimed), the restart removes no file still in place, and the batch, its log line and its
// undo count exactly the files that moved, each in a slot of its own.
TEST_F(TrashCrashTest, AKillBetweenNamingASlotAndClaimingItRemovesNothingInPlace) {
  const QStringList batch = paths.mid(0, 150);
  const int files = static_cast<int>(batch.size());
  ASSERT_TRUE(QDir().mkpath(homeTrash + "/files"));
  for (const auto& path : batch) {
    const QString name = QFileInfo(path).fileName();
    ASSERT_TRUE(placeOlderItem({path.toStdString(), (homeTrash + "/files/" + name).toStdString(),
                                (homeTrash + "/info/" + name + ".trashinfo").toStdString()}));
  }
  const auto standing = [&] {
    QStringList found;
    for (const auto& path : batch) {
      if (QFileInfo::exists(path)) found << path;
    }
    return found;
  };

  std::thread request([&] { post("/api/macos/trash", {{"file_paths", QJsonArray::fromStringList(batch)}}); });
  for (int i = 0; i < 6000 && inTrash() < files + 10; ++i) QThread::msleep(2);
  const bool atFault = killAtTheFault(service->processId(), dataDir());
  request.join();
  ASSERT_TRUE(service->waitForStopped(5000));
  ASSERT_TRUE(atFault) << "the batch ended before a move was at the fault";
  const QStringList atKill = standing();
  const auto trashed = [&] { return QDir(homeTrash + "/files").entryList(QDir::Files); };
  const QStringList trashedAtKill = trashed();
  const int moved = files - static_cast<int>(atKill.size());
  service = std::make_unique<CoreServiceProcess>(dataDir());
  ASSERT_TRUE(service->start()) << service->output().toStdString();

  EXPECT_EQ(standing().size(), atKill.size()) << "lost: " << lost(atKill, standing());
  auto op = onlyBatch();
  ASSERT_TRUE(op);
  auto count = statuses(*op);
  EXPECT_EQ(count["restorable"], moved);
  EXPECT_EQ(count["skipped"], files - moved);
  std::set<QString> held;
  for (const auto& e : op->entries) {
    if (e.status != "restorable") continue;
    const QString slot = QString::fromStdString(e.trashPath);
    EXPECT_TRUE(QFileInfo::exists(slot)) << e.trashPath;
    EXPECT_TRUE(held.insert(slot).second) << e.trashPath;
  }
  EXPECT_EQ(trashed().size(), trashedAtKill.size()) << "gone from the Trash: " << lost(trashedAtKill, trashed());
  EXPECT_EQ(QDir(homeTrash + "/info").entryList(QDir::Files | QDir::Hidden).size(), inTrash())
      << "no claim on a slot is left behind";
  QString log;
  for (int i = 0; i < 100 && !log.contains("files lie in the Trash"); ++i) {
    QCoreApplication::processEvents();
    log += service->output();
    QThread::msleep(10);
  }
  const QString told = QStringLiteral(": %1 files lie in the Trash, %2 did not move").arg(moved).arg(files - moved);
  EXPECT_TRUE(log.contains(told)) << log.toStdString();

  const auto undo = post("/api/trash/restore", {{"batch_id", QString::fromStdString(op->opId)}});
  ASSERT_TRUE(undo);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(undo->body))["restored_count"].toInt(), moved)
      << undo->body;
  EXPECT_EQ(inPlace(), kFiles);
  EXPECT_EQ(inTrash(), trashedAtKill.size() - moved) << "the older items stay in the Trash";
}

// A real service killed (SIGKILL) in the middle of a folder merge, then started again: the
// copies that landed are on record, counted, indexed and undoable, and no hidden temporary
// of the merge is left in the target.
class MergeCrashTest : public ::testing::Test {
 protected:
  explicit MergeCrashTest(int sources = 1500) : kSources(sources) {}

  void SetUp() override {
    library = tmp.path() + "/Library";
    const QByteArray photo = fixtures::jpeg(64, 64);
    for (int i = 0; i < kSources; ++i) ASSERT_TRUE(fixtures::writeFile(source() + QStringLiteral("/p%1.jpg").arg(i), photo));
    ASSERT_TRUE(fixtures::writeFile(target() + "/kept.jpg", fixtures::jpeg(32, 32)));
    {
      QDir().mkpath(dataDir());
      orvane::Database db((dataDir() + "/index.sqlite").toStdString());
      orvane::Indexer indexer(db, dataDir().toStdString());
      indexer.registerRoot(library.toStdString(), "custom", "library");
      indexer.scanRoot(library.toStdString(), nullptr);
    }
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }

  QString dataDir() const { return tmp.path() + "/core"; }
  QString source() const { return library + "/source"; }
  QString target() const { return library + "/target"; }
  QStringList copies() const { return QDir(target()).entryList({"p*.jpg"}, QDir::Files); }
  QStringList temporaries() const {
    QStringList found;
    QDirIterator it(target(), {".orvane-merge-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service->port());
    c.set_default_headers({{"X-Orvane-Token", service->token().toStdString()}});
    c.set_read_timeout(60, 0);
    return c;
  }
  QJsonObject getJson(const std::string& route) const {
    const auto res = client().Get(route);
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no reply");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
  }
  int indexedCopies() const {
    orvane::Database db((dataDir() + "/index.sqlite").toStdString());
    auto st = db.reader().prepare("SELECT COUNT(*) FROM files WHERE dir = ? AND name LIKE 'p%'");
    st.bind(1, target().toStdString());
    st.step();
    return static_cast<int>(st.int64(0));
  }

  const int kSources;
  QTemporaryDir tmp;
  QString library;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>(dataDir());
};

TEST_F(MergeCrashTest, AMergeCutShortKeepsItsCopiesOnRecordIndexedAndUndoable) {
  const QJsonObject body{{"target_folder", target()}, {"source_folder", source()}, {"trash_source_after", false},
                         {"scope", "local"}, {"protect_external_backups", true}};
  const auto started = client().Post("/api/folders/merge/start", QJsonDocument(body).toJson().toStdString(), "application/json");
  ASSERT_TRUE(started && started->status == 200) << (started ? started->body : "no reply");
  ASSERT_TRUE(servicekill::killWhenSeen(service->processId(), [&] { return copies().size() >= 150; }))
      << "the merge did not get going";
  ASSERT_TRUE(service->waitForStopped(5000));
  const int landed = static_cast<int>(copies().size());
  ASSERT_LT(landed, kSources) << "the merge ended before the kill";

  service = std::make_unique<CoreServiceProcess>(dataDir());
  ASSERT_TRUE(service->start()) << service->output().toStdString();
  EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(", ").toStdString();

  const QJsonArray listed = getJson("/api/history/operations?kind=folder_merge&limit=10")["operations"].toArray();
  ASSERT_EQ(listed.size(), 1);
  const QJsonObject op = listed[0].toObject();
  EXPECT_EQ(op["succeeded"].toInt(), landed) << "every copy that landed is on record";
  // The copies under way when the service died (one a copying thread, of four) may be on record
  // as failed: they never landed.
  const int failed = op["failed"].toInt();
  EXPECT_LE(failed, 4);
  const QString copied = QStringLiteral("补齐复制 %1 个文件").arg(landed);
  EXPECT_EQ(op["summary"].toString(), failed == 0 ? copied : copied + QStringLiteral("，%1 个失败").arg(failed));
  EXPECT_TRUE(op["can_undo"].toBool()) << QJsonDocument(op).toJson().toStdString();
  EXPECT_NE(op["status"].toString(), "running");

  for (int i = 0; i < 600 && indexedCopies() < landed; ++i) QThread::msleep(50);
  EXPECT_EQ(indexedCopies(), landed) << "the copies are indexed";

  const auto undone = client().Post("/api/history/operations/" + op["op_id"].toString().toStdString() + "/undo");
  ASSERT_TRUE(undone);
  ASSERT_EQ(undone->status, 200) << undone->body;
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(undone->body))["restored"].toInt(), landed);
  EXPECT_TRUE(copies().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(target() + "/kept.jpg"));
  EXPECT_EQ(QDir(source()).entryList({"p*.jpg"}, QDir::Files).size(), kSources) << "the source is untouched";
}

// Merged, undone, merged again: the second undo moves each copy past the first undo's item
// from the same place, with the same bytes. Killed with a move at the fault, the restart
// removes no copy still in the target, and no two Trash batches hold one slot.
class MergeUndoCrashTest : public MergeCrashTest {
 protected:
  MergeUndoCrashTest() : MergeCrashTest(120) {}

  // Merges the source into the target and waits for the job's end; its operation's id.
  QString merge() const {
    const QJsonObject body{{"target_folder", target()}, {"source_folder", source()}, {"trash_source_after", false},
                           {"scope", "local"}, {"protect_external_backups", true}};
    const auto started =
        client().Post("/api/folders/merge/start", QJsonDocument(body).toJson().toStdString(), "application/json");
    EXPECT_TRUE(started && started->status == 200) << (started ? started->body : "no reply");
    const QJsonDocument reply = QJsonDocument::fromJson(started ? QByteArray::fromStdString(started->body) : "{}");
    const std::string job = reply["job_id"].toString().toStdString();
    for (int i = 0; i < 1200; ++i) {
      const QJsonObject status = getJson("/api/folders/merge/status?job_id=" + job);
      if (status["state"] != "starting" && status["state"] != "running") {
        EXPECT_EQ(status["state"], "done") << QJsonDocument(status).toJson().toStdString();
        return status["op_id"].toString();
      }
      QThread::msleep(25);
    }
    ADD_FAILURE() << "the merge never ended";
    return {};
  }
  httplib::Result undo(const QString& opId) const {
    return client().Post("/api/history/operations/" + opId.toStdString() + "/undo");
  }
  // Every restorable entry of the Trash batches, by the slot it holds.
  std::multimap<std::string, std::string> trashSlots() const {
    orvane::Database db((dataDir() + "/index.sqlite").toStdString());
    auto st = db.reader().prepare(
        "SELECT e.trash_path, e.op_id FROM operation_entries e JOIN operations o ON o.op_id = e.op_id "
        "WHERE o.kind = 'trash' AND e.status = 'restorable'");
    std::multimap<std::string, std::string> held;
    while (st.step()) held.emplace(st.text(0), st.text(1));
    return held;
  }
  int inTrash() const {
    return QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files").entryList(QDir::Files).size();
  }
};

TEST_F(MergeUndoCrashTest, AKillInTheSecondUndoRemovesNoCopyInPlace) {
  QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
  const QString first = merge();
  ASSERT_FALSE(first.isEmpty());
  const auto undone = undo(first);
  ASSERT_TRUE(undone && undone->status == 200) << (undone ? undone->body : "no reply");
  ASSERT_EQ(inTrash(), kSources);
  const QString second = merge();
  ASSERT_EQ(copies().size(), kSources);

  std::thread request([&] { undo(second); });
  for (int i = 0; i < 6000 && copies().size() > kSources - 10; ++i) QThread::msleep(2);
  const bool atFault = killAtTheFault(service->processId(), dataDir());
  request.join();
  ASSERT_TRUE(service->waitForStopped(5000));
  ASSERT_TRUE(atFault) << "the undo ended before a move was at the fault";
  const QStringList atKill = copies();
  const int moved = kSources - static_cast<int>(atKill.size());
  const int trashedAtKill = inTrash();

  service = std::make_unique<CoreServiceProcess>(dataDir());
  ASSERT_TRUE(service->start()) << service->output().toStdString();
  EXPECT_EQ(copies().size(), atKill.size()) << "lost: " << lost(atKill, copies());
  const auto held = trashSlots();
  for (auto it = held.begin(); it != held.end(); it = held.upper_bound(it->first)) {
    EXPECT_EQ(held.count(it->first), 1u) << "two batches hold " << it->first;
  }
  EXPECT_EQ(static_cast<int>(held.size()), kSources + moved) << "the batches count what moved";
  EXPECT_EQ(inTrash(), trashedAtKill);
}

}  // namespace
