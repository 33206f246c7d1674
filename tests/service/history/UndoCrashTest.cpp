#include "index/Database.h"
#include "index/Indexer.h"

#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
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

constexpr int kPhotos = 120;

// A real service over a scanned library whose undo of a GPS write or of a capture-time edit is
// killed (SIGKILL) midway, then started again on the same data.
class UndoCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString library = tmp.path() + "/Library";
    for (int i = 0; i < kPhotos; ++i) {
      const QString file = library + QStringLiteral("/%1/p%2.jpg").arg(i / 40).arg(i);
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
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service->port());
    c.set_default_headers({{"X-Orvane-Token", service->token().toStdString()}});
    c.set_read_timeout(120, 0);
    return c;
  }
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
  QJsonObject writeGps(const QStringList& files) const {
    return post("/api/map/assign-gps",
                {{"file_paths", QJsonArray::fromStringList(files)}, {"latitude", 35.0116}, {"longitude", 135.7681},
                 {"write_exif", true}});
  }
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

  // Starts the undo of opId, kills the service once some files are back and starts it again;
  // the files back by then.
  QStringList killDuringUndo(const QString& opId) {
    std::vector<std::int64_t> written;
    for (const auto& file : paths) written.push_back(inode(file));
    const auto replaced = [&] {
      int n = 0;
      for (int i = 0; i < kPhotos; ++i) n += inode(paths[i]) != written[i];
      return n;
    };
    std::thread request([&] { client().Post("/api/history/operations/" + opId.toStdString() + "/undo"); });
    for (int i = 0; i < 6000 && replaced() < 20; ++i) QThread::usleep(500);
    ::kill(static_cast<pid_t>(service->processId()), SIGKILL);
    request.join();
    EXPECT_TRUE(service->waitForStopped(5000));
    const QStringList found = back();
    EXPECT_GE(found.size(), 20) << "the undo did not get going";
    EXPECT_LT(found.size(), kPhotos) << "the undo ended before the kill";
    service = std::make_unique<CoreServiceProcess>(dataDir());
    EXPECT_TRUE(service->start()) << service->output().toStdString();
    return found;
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
  const QJsonObject started = post("/api/photos/time/apply",
                                   {{"paths", QJsonArray::fromStringList(paths)}, {"mode", "offset"}, {"days", 0},
                                    {"hours", 1}, {"minutes", 0}, {"seconds", 0}, {"allow_no_exif", true}});
  const QString opId = started.value("job_id").toString();
  QJsonObject reading;
  for (int i = 0; i < 1200; ++i) {
    reading = get("/api/photos/time/job/" + opId.toStdString());
    if (reading.value("status").toString() == "done") break;
    QThread::msleep(25);
  }
  ASSERT_EQ(reading.value("succeeded").toInt(), kPhotos) << QJsonDocument(reading).toJson().toStdString();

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

}  // namespace
