#include "index/Database.h"
#include "index/Indexer.h"
#include "journal/Operations.h"

#include "CoreServiceProcess.h"
#include "MediaFixtures.h"

#include <httplib.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

namespace {

constexpr int kFiles = 2500;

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
  // Starts the request, kills the service once `progressed` holds, and starts it again.
  void killDuring(const char* route, const QJsonObject& body, const std::function<bool()>& progressed) {
    std::thread request([&] { post(route, body); });
    for (int i = 0; i < 6000 && !progressed(); ++i) QThread::msleep(5);
    ASSERT_TRUE(progressed()) << "the move did not get going";
    ::kill(static_cast<pid_t>(service->processId()), SIGKILL);
    request.join();
    ASSERT_TRUE(service->waitForStopped(5000));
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
  EXPECT_EQ(count["failed"], kFiles - trashed);
  EXPECT_EQ(count.size(), 2u);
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
  killDuring("/api/trash/restore", {{"batch_id", batch}}, [&] { return inPlace() >= 200; });
  const int back = inPlace();
  ASSERT_LT(back, kFiles) << "the undo ended before the kill";
  {
    orvane::Database db((dataDir() + "/index.sqlite").toStdString());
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

// A real service killed (SIGKILL) in the middle of a folder merge, then started again: the
// copies that landed are on record, counted, indexed and undoable, and no hidden temporary
// of the merge is left in the target.
class MergeCrashTest : public ::testing::Test {
 protected:
  static constexpr int kSources = 1500;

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

  QTemporaryDir tmp;
  QString library;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>(dataDir());
};

TEST_F(MergeCrashTest, AMergeCutShortKeepsItsCopiesOnRecordIndexedAndUndoable) {
  const QJsonObject body{{"target_folder", target()}, {"source_folder", source()}, {"trash_source_after", false},
                         {"scope", "local"}, {"protect_external_backups", true}};
  const auto started = client().Post("/api/folders/merge/start", QJsonDocument(body).toJson().toStdString(), "application/json");
  ASSERT_TRUE(started && started->status == 200) << (started ? started->body : "no reply");
  for (int i = 0; i < 6000 && copies().size() < 150; ++i) QThread::msleep(5);
  ASSERT_GE(copies().size(), 150) << "the merge did not get going";
  ::kill(static_cast<pid_t>(service->processId()), SIGKILL);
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

}  // namespace
