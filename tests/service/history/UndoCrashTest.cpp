#include "index/Database.h"
#include "index/Indexer.h"

#include "CoreClient.h"
#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "ServiceKill.h"

#include <httplib.h>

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

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <functional>
#include <thread>

namespace {

// More than two of the batches the writes and their undos put files back in.
constexpr int kPhotos = 400;

// A real service over a scanned library whose GPS write or capture-time edit, or its undo, is
// killed (SIGKILL) midway, then started again on the same data.
class UndoCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString library = tmp.path() + "/Library";
    for (int i = 0; i < kPhotos; ++i) {
      const QString file = library + QStringLiteral("/%1/p%2.jpg").arg(i / 100).arg(i);
      const QByteArray bytes = fixtures::jpeg(16 + i % 7, 12, {.dateTimeOriginal = QString("2024:05:02 13:19:00")});
      ASSERT_TRUE(fixtures::writeFile(file, bytes));
      paths << file;
      originals << bytes;
    }
    {
      QDir().mkpath(dataDir());
      orvane::Database db(databasePath());
      orvane::Indexer indexer(db, dataDir().toStdString());
      indexer.registerRoot(library.toStdString(), "custom", "library");
      indexer.scanRoot(library.toStdString(), nullptr);
    }
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }

  QString dataDir() const { return tmp.path() + "/core"; }
  std::string databasePath() const { return (dataDir() + "/index.sqlite").toStdString(); }
  httplib::Client client() const { return coreclient::of(*service); }
  QJsonObject post(const std::string& route, const QJsonObject& body = {}, int expected = 200) const {
    const auto res = client().Post(route, QJsonDocument(body).toJson().toStdString(), "application/json");
    EXPECT_TRUE(res && res->status == expected) << route << ": " << (res ? res->body : "no reply");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
  }
  QJsonObject get(const std::string& route) const {
    const auto res = client().Get(route);
    EXPECT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
  }
  QJsonObject listed(const QString& opId) const {
    for (const auto& op : get("/api/history/operations?limit=10").value("operations").toArray()) {
      if (op.toObject().value("op_id").toString() == opId) return op.toObject();
    }
    ADD_FAILURE() << "not in the history: " << opId.toStdString();
    return {};
  }
  static QJsonObject gpsBody(const QStringList& files) {
    return {{"file_paths", QJsonArray::fromStringList(files)}, {"latitude", 35.0116}, {"longitude", 135.7681},
            {"write_exif", true}};
  }
  QJsonObject writeGps(const QStringList& files) const { return post("/api/map/assign-gps", gpsBody(files)); }
  static std::int64_t inode(const QString& file) {
    struct stat st {};
    return ::lstat(file.toUtf8().constData(), &st) == 0 ? static_cast<std::int64_t>(st.st_ino) : -1;
  }
  static QByteArray read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The photos that hold their original bytes again.
  QStringList back() const {
    QStringList found;
    for (int i = 0; i < kPhotos; ++i) {
      if (read(paths[i]) == originals[i]) found << paths[i];
    }
    return found;
  }

  std::string indexPath() const { return databasePath(); }
  // Photos whose file is another than `was` (the inodes of the photos before).
  int replaced(const std::vector<std::int64_t>& was) const {
    int n = 0;
    for (int i = 0; i < kPhotos; ++i) n += inode(paths[i]) != was[i];
    return n;
  }
  std::vector<std::int64_t> inodes() const {
    std::vector<std::int64_t> now;
    for (const auto& file : paths) now.push_back(inode(file));
    return now;
  }
  // Runs `request` and kills the service once its first file is replaced, the index locked so it
  // gets at most to its next record; then starts the service again.
  void killOnceAFileIsReplaced(const std::function<void()>& request) {
    const auto was = inodes();
    std::thread running(request);
    const bool killed = servicekill::killAtRecord(service->processId(), QString::fromStdString(indexPath()),
                                                  [&] { return replaced(was) > 0; });
    running.join();
    EXPECT_TRUE(service->waitForStopped(5000));
    EXPECT_TRUE(killed) << "no file was replaced";
    service = std::make_unique<CoreServiceProcess>(dataDir());
    EXPECT_TRUE(service->start()) << service->output().toStdString();
  }

  // Starts the undo of opId, kills the service once some files are back and starts it again;
  // the files back by then.
  QStringList killDuringUndo(const QString& opId) {
    killOnceAFileIsReplaced([&] { client().Post("/api/history/operations/" + opId.toStdString() + "/undo"); });
    const QStringList found = back();
    EXPECT_GE(found.size(), 1) << "the undo did not get going";
    EXPECT_LT(found.size(), kPhotos) << "the undo ended before the kill";
    return found;
  }

  QJsonObject startTimeEdit(const QStringList& files) const {
    return post("/api/photos/time/apply", {{"paths", QJsonArray::fromStringList(files)}, {"mode", "offset"}, {"days", 0},
                                           {"hours", 1}, {"minutes", 0}, {"seconds", 0}, {"allow_no_exif", true}});
  }
  // The capture-time edit's job followed to its end.
  QJsonObject timeEdited(const QStringList& files) const {
    const QString opId = startTimeEdit(files).value("job_id").toString();
    QJsonObject reading;
    for (int i = 0; i < 2400; ++i) {
      reading = get("/api/photos/time/job/" + opId.toStdString());
      if (reading.value("status").toString() == "done") break;
      QThread::msleep(25);
    }
    return reading;
  }

  // Every photo as the index lists it agrees with its file (size and modification time), and
  // `agrees` says whether the rest of its row does.
  void expectIndexAgrees(const std::function<bool(int, const orvane::Statement&)>& agrees) const {
    orvane::Database db(databasePath());
    auto st = db.reader().prepare("SELECT size, mtime, latitude, capture_time FROM files WHERE path = ?");
    QStringList disagree;
    for (int i = 0; i < kPhotos; ++i) {
      st.reset();
      st.bind(1, paths[i].toStdString());
      struct stat file {};
      const bool listed = st.step() && ::lstat(paths[i].toUtf8().constData(), &file) == 0 &&
                          st.int64(0) == file.st_size &&
                          std::abs(st.real(1) - (double(file.st_mtim.tv_sec) + file.st_mtim.tv_nsec / 1e9)) < 1e-4;
      if (!listed || !agrees(i, st)) disagree << paths[i];
    }
    EXPECT_TRUE(disagree.isEmpty()) << disagree.size() << " photos, such as " << disagree.value(0).toStdString();
  }

  // After the restart: the history counts the files back, the index agrees with every file, a
  // new GPS write to the files back is taken, and a second undo finishes the rest untroubled.
  void expectSettled(const QString& opId, const QStringList& found) {
    const QJsonObject op = listed(opId);
    EXPECT_EQ(op.value("undone").toInt(), found.size()) << QJsonDocument(op).toJson().toStdString();
    EXPECT_EQ(op.value("status").toString(), "partial_undone");
    EXPECT_EQ(op.value("conflict_count").toInt(), 0);
    EXPECT_TRUE(op.value("can_undo").toBool());

    const QJsonObject again = writeGps(found);
    EXPECT_EQ(again.value("exif_updated").toInt(), found.size()) << QJsonDocument(again).toJson().toStdString();
    EXPECT_EQ(again.value("failed").toInt(), 0);

    const QJsonObject rest = post("/api/history/operations/" + opId.toStdString() + "/undo");
    EXPECT_EQ(rest.value("restored").toInt(), kPhotos - found.size()) << QJsonDocument(rest).toJson().toStdString();
    EXPECT_EQ(rest.value("conflict_count").toInt(), 0);
    EXPECT_EQ(rest.value("failed").toInt(), 0);
    EXPECT_EQ(rest.value("status").toString(), "undone");
    EXPECT_EQ(back().size(), kPhotos - found.size()) << "the rest is back; those written again keep their new position";
    // Nothing of the undos is left behind: no hidden twin beside a photo, and of the operation's
    // originals and the files its undos set aside, none once they are freed.
    QStringList twins;
    QDirIterator it(tmp.path() + "/Library", {"*.orvane-tmp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) twins << it.next();
    EXPECT_TRUE(twins.isEmpty()) << twins.join(", ").toStdString();
    QDirIterator kept(dataDir() + "/backups", {"*" + opId + "*"}, QDir::Dirs, QDirIterator::Subdirectories);
    const QString folder = kept.hasNext() ? kept.next() : QString();
    for (int i = 0; i < 1000 && !folder.isEmpty() && QFileInfo::exists(folder); ++i) QThread::msleep(10);
    EXPECT_TRUE(folder.isEmpty() || !QFileInfo::exists(folder)) << folder.toStdString();
  }

  QTemporaryDir tmp;
  QStringList paths;
  QList<QByteArray> originals;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>(dataDir());
};

TEST_F(UndoCrashTest, AGpsWriteUndoCutShortIsSettledFromTheFiles) {
  const QJsonObject written = writeGps(paths);
  ASSERT_EQ(written.value("exif_updated").toInt(), kPhotos) << QJsonDocument(written).toJson().toStdString();
  const QString opId = written.value("op_id").toString();

  const QStringList found = killDuringUndo(opId);
  // A photo back has no position in the index; the others keep the one written.
  expectIndexAgrees([&](int i, const orvane::Statement& row) { return row.isNull(2) == found.contains(paths[i]); });
  expectSettled(opId, found);
}

TEST_F(UndoCrashTest, ACaptureTimeEditUndoCutShortIsSettledFromTheFiles) {
  const QJsonObject reading = timeEdited(paths);
  ASSERT_EQ(reading.value("succeeded").toInt(), kPhotos) << QJsonDocument(reading).toJson().toStdString();
  const QString opId = reading.value("job_id").toString();

  const QStringList found = killDuringUndo(opId);
  // A photo back is listed at the time it says again; the others at the time written.
  expectIndexAgrees([&](int i, const orvane::Statement& row) {
    std::string digits;
    for (const char c : row.text(3)) {
      if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    return digits.substr(0, 14) == (found.contains(paths[i]) ? "20240502131900" : "20240502141900");
  });
  expectSettled(opId, found);
}

// A write cut short once some photos had changed reads as partly done: the photos it changed
// are counted and undoable, the ones it never reached are no failures.
TEST_F(UndoCrashTest, AWriteCutShortReadsPartlyDone) {
  const struct {
    const char* kind;
    std::function<void()> write;
  } writes[] = {
      {"gps_edit", [&] { client().Post("/api/map/assign-gps", QJsonDocument(gpsBody(paths)).toJson().toStdString(), "application/json"); }},
      {"time_edit", [&] { startTimeEdit(paths); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.kind);
    killOnceAFileIsReplaced(w.write);
    QStringList changed;
    for (int i = 0; i < kPhotos; ++i) {
      if (read(paths[i]) != originals[i]) changed << paths[i];
    }
    ASSERT_GE(changed.size(), 1);
    ASSERT_LT(changed.size(), kPhotos) << "the write ended before the kill";
    const QJsonArray ops = get(std::string("/api/history/operations?limit=1&kind=") + w.kind)["operations"].toArray();
    ASSERT_EQ(ops.size(), 1);
    const QJsonObject op = ops[0].toObject();
    EXPECT_EQ(op["status"].toString(), "partial") << QJsonDocument(op).toJson().toStdString();
    EXPECT_EQ(op["summary"].toString(), QStringLiteral("共 %1 个文件，成功 %2 个").arg(kPhotos).arg(changed.size()));
    EXPECT_EQ(op["failed"].toInt(), 0);
    EXPECT_EQ(op["skipped"].toInt(), kPhotos - changed.size());
    EXPECT_TRUE(op["can_undo"].toBool());
    if (std::string(w.kind) == "time_edit") {
      const QJsonObject job = get("/api/photos/time/job/" + op["op_id"].toString().toStdString());
      EXPECT_EQ(job["status"].toString(), "stopped") << QJsonDocument(job).toJson().toStdString();
      EXPECT_EQ(job["succeeded"].toInt(), changed.size());
      EXPECT_TRUE(job["error"].toString().contains("服务在任务进行中停止"));
    }
    const QJsonObject undone = post("/api/history/operations/" + op["op_id"].toString().toStdString() + "/undo");
    EXPECT_EQ(undone["restored"].toInt(), changed.size()) << QJsonDocument(undone).toJson().toStdString();
    EXPECT_EQ(back().size(), kPhotos);
  }
}

// An undo cut short after its last file's record and before its own end has put everything
// back: it reads undone.
TEST_F(UndoCrashTest, AnUndoCutShortAfterItsLastRecordReadsUndone) {
  const QStringList some = paths.mid(0, 6);
  const QString gps = writeGps(some).value("op_id").toString();
  const QString time = timeEdited(paths.mid(6, 6)).value("job_id").toString();
  for (const QString& op : {gps, time}) {
    EXPECT_EQ(post("/api/history/operations/" + op.toStdString() + "/undo")["status"].toString(), "undone");
  }
  ::kill(static_cast<pid_t>(service->processId()), SIGKILL);
  ASSERT_TRUE(service->waitForStopped(5000));
  {
    orvane::Database db(databasePath());
    db.write([&](orvane::Connection& c) {
      for (const QString& op : {gps, time}) {
        c.prepare("UPDATE operations SET status = 'running' WHERE op_id = ?").bind(1, op.toStdString()).run();
      }
    });
  }
  service = std::make_unique<CoreServiceProcess>(dataDir());
  ASSERT_TRUE(service->start()) << service->output().toStdString();
  for (const QString& op : {gps, time}) {
    const QJsonObject row = listed(op);
    EXPECT_EQ(row["status"].toString(), "undone") << QJsonDocument(row).toJson().toStdString();
    EXPECT_EQ(row["undone"].toInt(), 6);
    EXPECT_FALSE(row["can_undo"].toBool());
  }
  EXPECT_EQ(back().size(), kPhotos);
}

}  // namespace
