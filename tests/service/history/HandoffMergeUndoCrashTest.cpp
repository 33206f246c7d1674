#include "index/Database.h"

#include "CoreClient.h"
#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "ServiceKill.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// A real service over a scanned library, killed (SIGKILL) while it undoes a cull hand-off or a
// folder merge, then started again on the same data: the history tells what came back, the
// index agrees with the files, and a second undo finishes the rest without a conflict.
class HandoffMergeUndoCrashTest : public ::testing::Test {
 protected:
  static constexpr int kFiles = 120;
  // Files put back before the kill, at least: enough to be well under way.
  static constexpr int kUnderWay = 20;

  void SetUp() override {
    library = tmp.path() + "/Library";
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
    QDir(service->dataDir()).removeRecursively();
  }
  void TearDown() override {
    const QString folder = service->dataDir();
    service.reset();
    QDir(folder).removeRecursively();
  }

  // The service over the clients' own data folder (its token is theirs), the library scanned.
  void startOverLibrary() {
    ASSERT_TRUE(service->start()) << service->output().toStdString();
    ASSERT_TRUE(service->scanFolder(library));
  }

  httplib::Client client() const { return coreclient::of(*service); }
  static QJsonObject replyOf(const httplib::Result& res, int expected) { return coreclient::replyOf(res, expected); }
  QJsonObject post(const std::string& route, const QJsonObject& body = {}, int expected = 200) const {
    return replyOf(client().Post(route, QJsonDocument(body).toJson().toStdString(), "application/json"), expected);
  }
  QJsonObject get(const std::string& route) const { return replyOf(client().Get(route), 200); }
  // The history's one operation of a kind.
  QJsonObject listed(const char* kind) const {
    const QJsonArray ops = get(std::string("/api/history/operations?limit=10&kind=") + kind)["operations"].toArray();
    EXPECT_EQ(ops.size(), 1) << QJsonDocument(ops).toJson().toStdString();
    return ops.isEmpty() ? QJsonObject() : ops[0].toObject();
  }
  QJsonObject undo(const QString& opId, int expected = 200) const {
    return post("/api/history/operations/" + opId.toStdString() + "/undo", {}, expected);
  }
  // Asks for the undo, kills the service once `progressed` holds (looked at while the service
  // stands still, so the kill leaves what was seen) and starts it again.
  void killDuringUndo(const QString& opId, const std::function<bool()>& progressed) {
    std::thread request([&] { client().Post("/api/history/operations/" + opId.toStdString() + "/undo"); });
    const bool underWay = servicekill::killWhenSeen(service->processId(), progressed);
    request.join();
    ASSERT_TRUE(underWay) << "the undo did not get going";
    ASSERT_TRUE(service->waitForStopped(5000));
    service = std::make_unique<CoreServiceProcess>();
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }
  // The library's files of a folder below it matching `pattern`, hidden ones too.
  int count(const QString& folder, const QString& pattern) const {
    return QDir(library + "/" + folder).entryList({pattern}, QDir::Files | QDir::Hidden).size();
  }

  QTemporaryDir tmp;
  QString library;
  QString homeTrash;
  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>();
};

TEST_F(HandoffMergeUndoCrashTest, AHandoffUndoCutShortIsToldFromTheSidecarsAndFinishedByTheNext) {
  // Every third photo has a sidecar of its own already ("p000.xmp"), which the hand-off updates;
  // the others get a new one ("p001.jpg.xmp"), which its undo removes.
  const QByteArray old =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"2\"/>"
      "</rdf:RDF></x:xmpmeta>\n";
  const QString shoot = library + "/shoot";
  const QByteArray photo = fixtures::jpeg(8, 8);
  const auto name = [](int i) { return QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')); };
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(fixtures::writeFile(shoot + "/" + name(i) + ".jpg", photo));
    if (i % 3 == 0) {
      ASSERT_TRUE(fixtures::writeFile(shoot + "/" + name(i) + ".xmp", old));
    }
  }
  const int added = kFiles - (kFiles + 2) / 3;
  const auto back = [&] {
    int n = 0;
    for (int i = 0; i < kFiles; ++i) {
      if (i % 3 != 0) {
        n += QFileInfo::exists(shoot + "/" + name(i) + ".jpg.xmp") ? 0 : 1;
        continue;
      }
      QFile sidecar(shoot + "/" + name(i) + ".xmp");
      n += sidecar.open(QIODevice::ReadOnly) && sidecar.readAll() == old ? 1 : 0;
    }
    return n;
  };
  startOverLibrary();

  const QJsonObject session = post("/api/cull/sessions", {{"folder_path", shoot}, {"date", ""}, {"name", "undo"}});
  const std::string route = "/api/cull/session/" + session["id"].toString().toStdString();
  const QJsonArray photos = session["photos"].toArray();
  ASSERT_EQ(photos.size(), kFiles);
  {
    httplib::Client c = client();
    for (const auto& p : photos) {
      const QJsonObject decision{{"path", p.toObject()["path"]}, {"flag", "pick"}, {"rating", 4}, {"color", ""}};
      replyOf(c.Patch(route + "/decision", QJsonDocument(decision).toJson().toStdString(), "application/json"), 200);
    }
  }
  const QJsonObject handoff = post(route + "/handoff", {{"write_xmp", true}});
  ASSERT_EQ(handoff["xmp_files"].toInt(), kFiles) << QJsonDocument(handoff).toJson().toStdString();
  const QString op = handoff["op_id"].toString();
  ASSERT_EQ(back(), 0);

  killDuringUndo(op, [&] { return count("shoot", "*.jpg.xmp") <= added - kUnderWay; });
  const int restored = back();
  ASSERT_LT(restored, kFiles) << "the undo ended before the kill";

  QJsonObject row = listed("cull_handoff");
  EXPECT_EQ(row["undone"].toInt(), restored) << "the history counts every sidecar that is back";
  EXPECT_EQ(row["status"].toString(), "partial_undone");
  EXPECT_EQ(row["conflict_count"].toInt(), 0);
  EXPECT_TRUE(row["can_undo"].toBool());
  EXPECT_EQ(count("shoot", "*.orvane-tmp"), 0) << "no hidden twin of a put-back is left";

  const QJsonObject rest = undo(op);
  EXPECT_EQ(rest["restored"].toInt(), kFiles - restored) << QJsonDocument(rest).toJson().toStdString();
  EXPECT_EQ(rest["conflict_count"].toInt(), 0);
  EXPECT_EQ(rest["status"].toString(), "undone");
  EXPECT_EQ(back(), kFiles);
  row = listed("cull_handoff");
  EXPECT_EQ(row["undone"].toInt(), kFiles);
  EXPECT_FALSE(row["can_undo"].toBool());
  EXPECT_TRUE(undo(op)["already_undone"].toBool());
}

TEST_F(HandoffMergeUndoCrashTest, AMergeUndoCutShortCountsTheCopiesInTheTrashAndTheNextMovesTheRest) {
  const QByteArray photo = fixtures::jpeg(32, 32);
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(fixtures::writeFile(library + QStringLiteral("/source/p%1.jpg").arg(i), photo));
  ASSERT_TRUE(fixtures::writeFile(library + "/target/kept.jpg", fixtures::jpeg(16, 16)));
  const auto indexedCopies = [&] {
    orvane::Database db((service->dataDir() + "/index.sqlite").toStdString());
    auto st = db.reader().prepare("SELECT COUNT(*) FROM files WHERE dir = ? AND name LIKE 'p%'");
    st.bind(1, (library + "/target").toStdString());
    st.step();
    return static_cast<int>(st.int64(0));
  };
  startOverLibrary();

  const QJsonObject started = post("/api/folders/merge/start", {{"target_folder", library + "/target"},
                                                                {"source_folder", library + "/source"},
                                                                {"trash_source_after", false},
                                                                {"scope", "local"}});
  const std::string status = "/api/folders/merge/status?job_id=" + started["job_id"].toString().toStdString();
  QString state;
  for (int i = 0; i < 1200 && (state = get(status)["state"].toString()) != "done" && state != "error"; ++i) {
    QThread::msleep(50);
  }
  ASSERT_EQ(state, "done");
  const QString op = listed("folder_merge")["op_id"].toString();
  ASSERT_EQ(count("target", "p*.jpg"), kFiles);

  killDuringUndo(op, [&] { return count("target", "p*.jpg") <= kFiles - kUnderWay; });
  const int left = count("target", "p*.jpg");
  ASSERT_GT(left, 0) << "the undo ended before the kill";

  QJsonObject row = listed("folder_merge");
  EXPECT_EQ(row["undone"].toInt(), kFiles - left) << "the copies in the Trash are counted as taken back";
  EXPECT_EQ(row["status"].toString(), "partial_undone");
  EXPECT_EQ(row["conflict_count"].toInt(), 0);
  EXPECT_TRUE(row["can_undo"].toBool());
  EXPECT_EQ(indexedCopies(), left) << "the index holds the copies still in place, and only them";

  const QJsonObject rest = undo(op);
  EXPECT_EQ(rest["restored"].toInt(), left) << QJsonDocument(rest).toJson().toStdString();
  EXPECT_EQ(rest["conflict_count"].toInt(), 0);
  EXPECT_EQ(rest["status"].toString(), "undone");
  EXPECT_EQ(count("target", "p*.jpg"), 0);
  EXPECT_EQ(indexedCopies(), 0);
  EXPECT_EQ(QDir(homeTrash + "/files").entryList(QDir::Files).size(), kFiles);
  EXPECT_TRUE(QFileInfo::exists(library + "/target/kept.jpg"));
  EXPECT_EQ(count("source", "p*.jpg"), kFiles) << "the source is untouched";
  row = listed("folder_merge");
  EXPECT_EQ(row["undone"].toInt(), kFiles);
  EXPECT_FALSE(row["can_undo"].toBool());
}

}  // namespace
