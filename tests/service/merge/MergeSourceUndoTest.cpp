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
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Photos of the source folder the target lacks.
constexpr int kOwn = 150;

// A real service over a scanned library in which a source folder is merged into a target and
// moved to the Trash after ("trash_source_after"), then the merge undone: the library comes
// back as it was before the merge, or, when the source cannot, keeps every copy.
class MergeSourceUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = tmp.path() + "/Library";
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
    // Each pair: a source with photos of its own and three the target holds too, and a target
    // with two photos of its own.
    for (const QString& pair : {QStringLiteral("1"), QStringLiteral("2")}) {
      const int base = pair == "1" ? 0 : 1000;
      for (int i = 0; i < kOwn + 3; ++i) ASSERT_TRUE(fixtures::writeFile(source(pair) + QStringLiteral("/p%1.jpg").arg(i), photo(base + i)));
      for (int i = kOwn; i < kOwn + 5; ++i) ASSERT_TRUE(fixtures::writeFile(target(pair) + QStringLiteral("/p%1.jpg").arg(i), photo(base + i)));
    }
    {
      QDir().mkpath(dataDir());
      orvane::Database db(indexPath().toStdString());
      orvane::Indexer indexer(db, dataDir().toStdString());
      indexer.registerRoot(library.toStdString(), "custom", "library");
      indexer.scanRoot(library.toStdString(), nullptr);
    }
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }

  static QByteArray photo(int i) { return fixtures::jpeg(8 + i % 50, 8 + i / 50); }
  QString source(const QString& pair = "1") const { return library + "/Source" + pair; }
  QString target(const QString& pair = "1") const { return library + "/Target" + pair; }
  QString dataDir() const { return tmp.path() + "/core"; }
  QString indexPath() const { return dataDir() + "/index.sqlite"; }

  // Every file below a folder by its relative path, hidden ones included.
  static QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      QFile f(file);
      out.insert(QDir(folder).relativeFilePath(file), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
  }
  int indexedIn(const QString& folder) const {
    orvane::Database db(indexPath().toStdString());
    auto st = db.reader().prepare("SELECT COUNT(*) FROM files WHERE dir = ?");
    st.bind(1, folder.toStdString());
    st.step();
    return static_cast<int>(st.int64(0));
  }

  httplib::Client client() const { return coreclient::of(*service); }
  static QJsonObject replyOf(const httplib::Result& res, int expected) { return coreclient::replyOf(res, expected); }
  QJsonObject get(const std::string& route) const { return replyOf(client().Get(route), 200); }
  httplib::Result startMerge(const QString& pair) const {
    const QJsonObject body{{"target_folder", target(pair)}, {"source_folder", source(pair)},
                           {"trash_source_after", true}, {"scope", "local"}, {"protect_external_backups", true}};
    return client().Post("/api/folders/merge/start", QJsonDocument(body).toJson().toStdString(), "application/json");
  }
  // Merges a pair, the source moved to the Trash after, and follows the job to its end.
  QJsonObject merged(const QString& pair = "1") const {
    const std::string job = replyOf(startMerge(pair), 200)["job_id"].toString().toStdString();
    QJsonObject status;
    for (int i = 0; i < 2400; ++i) {
      status = get("/api/folders/merge/status?job_id=" + job);
      if (status["state"] != "starting" && status["state"] != "running") break;
      QThread::msleep(25);
    }
    EXPECT_EQ(status["state"], "done") << QJsonDocument(status).toJson().toStdString();
    EXPECT_TRUE(status["source_trashed"].toBool()) << QJsonDocument(status).toJson().toStdString();
    return status;
  }
  QJsonObject row(const QString& opId) const {
    for (const auto& op : get("/api/history/operations?limit=50").value("operations").toArray()) {
      if (op.toObject().value("op_id").toString() == opId) return op.toObject();
    }
    ADD_FAILURE() << "not in the history: " << opId.toStdString();
    return {};
  }
  // The merge's own record of its source folder.
  QJsonObject sourceStep(const QString& opId) const {
    for (const auto& e : get("/api/history/operations/" + opId.toStdString())["entries"].toArray()) {
      if (e.toObject()["write_mode"] == "trash") return e.toObject();
    }
    ADD_FAILURE() << "no source step in " << opId.toStdString();
    return {};
  }
  httplib::Result undo(const QString& opId) const {
    return client().Post("/api/history/operations/" + opId.toStdString() + "/undo");
  }
  void restart() {
    EXPECT_TRUE(service->waitForStopped(5000));
    service = std::make_unique<CoreServiceProcess>(dataDir());
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }

  QTemporaryDir tmp;
  QString library;
  QString homeTrash;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>(dataDir());
};

TEST_F(MergeSourceUndoTest, AnUndoPutsTheTrashedSourceBackThenTakesTheCopies) {
  const auto sourceBefore = tree(source());
  const auto targetBefore = tree(target());
  const QJsonObject status = merged();
  const QString opId = status["op_id"].toString();
  ASSERT_FALSE(QFileInfo::exists(source()));
  ASSERT_EQ(tree(target()).size(), kOwn + 5);
  QJsonObject op = row(opId);
  EXPECT_EQ(op["summary"].toString(), QStringLiteral("补齐复制 %1 个文件，源文件夹移入回收站").arg(kOwn));
  EXPECT_EQ(op["status"].toString(), "done");
  EXPECT_EQ(sourceStep(opId)["status"].toString(), "restorable");

  const QJsonObject answer = replyOf(undo(opId), 200);
  EXPECT_EQ(answer["restored"].toInt(), kOwn + 1) << "every copy and the source folder";
  EXPECT_EQ(answer["status"].toString(), "undone");
  EXPECT_EQ(tree(source()), sourceBefore) << "every photo is back in the source folder";
  EXPECT_EQ(tree(target()), targetBefore) << "the copies are gone, the target's own photos stay";
  EXPECT_EQ(indexedIn(source()), kOwn + 3);
  EXPECT_EQ(indexedIn(target()), 5);
  op = row(opId);
  EXPECT_EQ(op["status"].toString(), "undone");
  EXPECT_FALSE(op["can_undo"].toBool());
  EXPECT_EQ(sourceStep(opId)["status"].toString(), "undone");
  EXPECT_EQ(row(status["trash_batch_id"].toString())["status"].toString(), "undone") << "the source's own batch";
  EXPECT_TRUE(replyOf(undo(opId), 200)["already_undone"].toBool());
}

// The source's name taken by another folder, or the source emptied from the Trash: the undo
// moves no copy, answers 409 with why, and the history says it too. Once the name is free
// again the next undo puts the library back.
TEST_F(MergeSourceUndoTest, ASourceThatCannotComeBackKeepsEveryCopyAndSaysWhy) {
  const struct {
    const char* pair;
    const char* reason;
    bool canUndo;
  } cases[] = {
      {"1", "原位置已有同名", true},
      {"2", "回收站中已找不到", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    const auto sourceBefore = tree(source(c.pair));
    const auto targetBefore = tree(target(c.pair));
    const QString opId = merged(c.pair)["op_id"].toString();
    const auto withCopies = tree(target(c.pair));
    if (QString(c.pair) == "1") {
      ASSERT_TRUE(fixtures::writeFile(source(c.pair) + "/new.txt", "a folder made since under the same name"));
    } else {
      ASSERT_TRUE(QDir(homeTrash + "/files/Source2").removeRecursively());
      ASSERT_TRUE(QFile::remove(homeTrash + "/info/Source2.trashinfo"));
    }
    const QJsonObject refused = replyOf(undo(opId), 409);
    EXPECT_TRUE(refused["detail"].toString().contains(c.reason)) << refused["detail"].toString().toStdString();
    EXPECT_TRUE(refused["detail"].toString().contains("副本保留"));
    EXPECT_EQ(tree(target(c.pair)), withCopies) << "every copy stays";
    const QJsonObject op = row(opId);
    EXPECT_EQ(op["status"].toString(), "undo_conflict");
    EXPECT_EQ(op["can_undo"].toBool(), c.canUndo);
    const QJsonObject step = sourceStep(opId);
    EXPECT_EQ(step["status"].toString(), "undo_conflict");
    EXPECT_TRUE(step["error"].toString().contains(c.reason)) << step["error"].toString().toStdString();
    if (!c.canUndo) continue;

    ASSERT_TRUE(QDir(source(c.pair)).removeRecursively());
    const QJsonObject answer = replyOf(undo(opId), 200);
    EXPECT_EQ(answer["status"].toString(), "undone") << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(tree(source(c.pair)), sourceBefore);
    EXPECT_EQ(tree(target(c.pair)), targetBefore);
  }
}

// Killed once the source folder is back and before the copies go: the restart tells the source
// back, the copies still to undo, and the next undo finishes.
TEST_F(MergeSourceUndoTest, AnUndoKilledOnceTheSourceIsBackIsSettledAndFinishedByTheNext) {
  const auto sourceBefore = tree(source());
  const auto targetBefore = tree(target());
  const QString opId = merged()["op_id"].toString();
  std::thread request([&] { undo(opId); });
  const bool killed = servicekill::killAtRecord(service->processId(), indexPath(),
                                                [&] { return QFileInfo::exists(source()); });
  request.join();
  ASSERT_TRUE(killed) << "the source never came back";
  restart();

  EXPECT_EQ(tree(source()), sourceBefore);
  EXPECT_EQ(indexedIn(source()), kOwn + 3) << "the source's photos are in the index again";
  const int left = static_cast<int>(tree(target()).size()) - 5;
  QJsonObject op = row(opId);
  EXPECT_EQ(op["status"].toString(), left > 0 ? "partial_undone" : "undone") << QJsonDocument(op).toJson().toStdString();
  EXPECT_EQ(op["undone"].toInt(), 1 + kOwn - left);
  EXPECT_EQ(op["conflict_count"].toInt(), 0);
  EXPECT_EQ(sourceStep(opId)["status"].toString(), "undone");

  if (left > 0) {
    const QJsonObject rest = replyOf(undo(opId), 200);
    EXPECT_EQ(rest["restored"].toInt(), left);
    EXPECT_EQ(rest["status"].toString(), "undone");
  }
  EXPECT_EQ(tree(source()), sourceBefore);
  EXPECT_EQ(tree(target()), targetBefore);
  EXPECT_EQ(indexedIn(target()), 5);
}

// Killed once its source folder lay in the Trash, after every copy: the merge did all it set
// out to do and reads done, and its undo puts the library back.
TEST_F(MergeSourceUndoTest, AMergeKilledOnceItsSourceMovedReadsDone) {
  const auto sourceBefore = tree(source());
  const auto targetBefore = tree(target());
  replyOf(startMerge("1"), 200);
  const bool killed = servicekill::killAtRecord(service->processId(), indexPath(),
                                                [&] { return !QFileInfo::exists(source()); });
  ASSERT_TRUE(killed) << "the source never moved";
  restart();

  const QJsonArray ops = get("/api/history/operations?kind=folder_merge&limit=5")["operations"].toArray();
  ASSERT_EQ(ops.size(), 1);
  const QJsonObject op = ops[0].toObject();
  EXPECT_EQ(op["status"].toString(), "done") << QJsonDocument(op).toJson().toStdString();
  EXPECT_EQ(op["summary"].toString(), QStringLiteral("补齐复制 %1 个文件，源文件夹移入回收站").arg(kOwn));
  EXPECT_EQ(sourceStep(op["op_id"].toString())["status"].toString(), "restorable");
  EXPECT_TRUE(QFileInfo::exists(homeTrash + "/files/Source1"));

  EXPECT_EQ(replyOf(undo(op["op_id"].toString()), 200)["status"].toString(), "undone");
  EXPECT_EQ(tree(source()), sourceBefore);
  EXPECT_EQ(tree(target()), targetBefore);
}

}  // namespace
