#include "bursts/BurstDetector.h"
#include "bursts/BurstMeasures.h"
#include "content/DuplicateFinder.h"
#include "index/Indexer.h"
#include "index/Revision.h"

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::BurstDetector;
using orvane::BurstFrameInput;

BurstFrameInput frame(const std::string& name, const std::string& time, int subSec, double sharpness,
                      const std::string& folder = "/p", const std::string& camera = "R5") {
  BurstFrameInput f;
  f.path = folder + "/" + name;
  f.name = name;
  f.folder = folder;
  f.camera = camera;
  f.captureTime = time;
  f.measure.subSecMs = subSec;
  f.measure.sharpness = sharpness;
  f.measure.signature.assign(64, 100);
  return f;
}

TEST(BurstDetector, GroupsByGapCameraAndFolderScoresSharpnessAndPutsTheNewestFirst) {
  std::vector<BurstFrameInput> frames{
      frame("a1.jpg", "2024:05:01 10:00:00", 0, 40),
      frame("a2.jpg", "2024:05:01 10:00:00", 200, 100),
      frame("a3.jpg", "2024:05:01 10:00:00", 400, 50),
      frame("single.jpg", "2024:05:01 10:00:02", 0, 10),   // 1.6 s after a3: alone
      frame("other.jpg", "2024:05:01 10:00:00", 300, 10, "/p", "X-T5"),  // another camera
      frame("b1.jpg", "2024:05:01 23:59:59", 500, 10, "/q"),
      frame("b2.jpg", "2024:05:02 00:00:00", 300, 10, "/q"),  // 0.8 s later, across midnight
      frame("c1.jpg", "2024:05:01 10:00:00", 100, 10, "/r"),   // a folder of its own
  };
  const auto groups = BurstDetector::groups(frames);
  ASSERT_EQ(groups.size(), 2u);

  const auto& newest = groups[0];
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0]["file_path"], "/q/b1.jpg");
  EXPECT_EQ(newest[0]["capture_time"], "2024-05-01 23:59:59.500");
  EXPECT_NEAR(newest[0]["burst_avg_gap_sec"].get<double>(), 0.8, 1e-9);
  EXPECT_EQ(newest[0]["burst_verify_mode"], "visual");

  const auto& burst = groups[1];
  ASSERT_EQ(burst.size(), 3u);
  std::vector<std::string> paths;
  int recommended = 0;
  for (const auto& f : burst) {
    paths.push_back(f["file_path"]);
    recommended += f["recommend_keep"].get<int>();
    EXPECT_GE(f["total_culling_score"].get<double>(), 0);
    EXPECT_LE(f["total_culling_score"].get<double>(), 100);
    EXPECT_EQ(f["camera_model"], "R5");
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/p/a1.jpg", "/p/a2.jpg", "/p/a3.jpg"}));
  EXPECT_EQ(recommended, 1);
  EXPECT_EQ(burst[1]["recommend_keep"], 1);  // the sharpest
  EXPECT_GT(burst[1]["total_culling_score"].get<double>(), burst[2]["total_culling_score"].get<double>());
  EXPECT_GT(burst[2]["total_culling_score"].get<double>(), burst[0]["total_culling_score"].get<double>());
  EXPECT_NE(std::find(burst[0]["culling_reasons"].begin(), burst[0]["culling_reasons"].end(), "相对模糊"),
            burst[0]["culling_reasons"].end());
  EXPECT_NEAR(burst[0]["burst_avg_gap_sec"].get<double>(), 0.2, 1e-9);
  EXPECT_EQ(burst[0]["burst_verify_mode"], "cadence");
  EXPECT_DOUBLE_EQ(burst[0]["burst_visual_sim"].get<double>(), 100.0);
}

TEST(BurstDetector, OnlyFramesWithANeighbourWithinReachAreMeasured) {
  const std::vector<BurstFrameInput> frames{
      frame("a.jpg", "2024:05:01 10:00:00", 0, 0), frame("b.jpg", "2024:05:01 10:00:02", 0, 0),
      frame("c.jpg", "2024:05:01 10:00:09", 0, 0), frame("d.jpg", "not a time", 0, 0),
      frame("e.jpg", "2024:05:01 10:00:10", 0, 0, "/p", "")};
  EXPECT_EQ(BurstDetector::candidates(frames), (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(BurstDetector::wallSeconds("2024:13:01 10:00:00"));
  EXPECT_EQ(BurstDetector::wallSeconds("1970:01:02 00:00:01"), 86401);
}

class BurstRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = tmp.path() + "/Library";
  }
  QString path(const QString& relative) const { return root + "/" + relative; }
  void shoot(const QString& file, const QString& time, const QString& subSec, const QString& model = "EOS R5") {
    ASSERT_TRUE(fixtures::writeJpeg(file, 96 + int(subSec.toInt() % 7), 64, {.dateTimeOriginal = time,
                                                                             .model = model,
                                                                             .subSecTimeOriginal = subSec}));
  }
  void scan() {
    orvane::Indexer indexer(service.db, service.context.dataDir);
    indexer.registerRoot(root.toStdString(), "custom", "library");
    indexer.scanRoot(root.toStdString(), nullptr);
  }
  HttpReply get(const QString& endpoint, const ServiceHttp::Query& query = {}) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.url(""), endpoint, query), 30s));
  }
  QJsonObject post(const QString& endpoint, const QJsonObject& body, int expectedStatus = 200) {
    const HttpReply reply = await(ServiceHttp::postJson(service.url(endpoint), body, 30s));
    EXPECT_EQ(reply.status, expectedStatus) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  static QList<QStringList> groupPaths(const QJsonObject& answer) {
    QList<QStringList> groups;
    for (const auto& g : answer.value("burst_groups").toArray()) {
      QStringList paths;
      for (const auto& f : g.toArray()) paths << f.toObject().value("file_path").toString();
      groups << paths;
    }
    return groups;
  }
  QJsonObject bursts(bool refresh = false) {
    const HttpReply reply = get("api/bursts", refresh ? ServiceHttp::Query{{"refresh", "1"}} : ServiceHttp::Query{});
    EXPECT_EQ(reply.status, 200);
    return QJsonDocument::fromJson(reply.body).object();
  }
  std::int64_t revision() { return orvane::Revision::read(service.db.reader()).dbRevision; }
  // The library's answer once every frame is measured (the measuring runs in the background).
  HttpReply settled() {
    const auto until = std::chrono::steady_clock::now() + 60s;
    HttpReply reply = get("api/bursts");
    while (QJsonDocument::fromJson(reply.body).object().contains("measuring") && std::chrono::steady_clock::now() < until) {
      runFor(20ms);
      reply = get("api/bursts");
    }
    return reply;
  }
  std::int64_t storedMeasures() {
    auto st = service.db.reader().prepare("SELECT count(*) FROM burst_measures");
    return st.step() ? st.int64(0) : -1;
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
};

TEST_F(BurstRoutesTest, TheLibraryAnswerIsStableWhileUnchangedFollowsNewPhotosAndRefreshDropsGoneFiles) {
  shoot(path("Day/IMG_1.JPG"), "2024:01:08 09:30:00", "0");
  shoot(path("Day/IMG_2.JPG"), "2024:01:08 09:30:00", "2");
  shoot(path("Day/IMG_3.JPG"), "2024:01:08 09:30:00", "4");
  shoot(path("Day/IMG_9.JPG"), "2024:01:08 11:00:00", "0");  // a single
  shoot(path("Day/Other.JPG"), "2024:01:08 09:30:00", "1", "X-T5");
  ASSERT_TRUE(fixtures::writeJpeg(path("Day/NoCamera.JPG"), 50, 40, {.dateTimeOriginal = "2024:01:08 09:30:00"}));
  scan();

  const HttpReply first = settled();
  const QJsonObject answer = QJsonDocument::fromJson(first.body).object();
  EXPECT_EQ(groupPaths(answer), (QList<QStringList>{{path("Day/IMG_1.JPG"), path("Day/IMG_2.JPG"), path("Day/IMG_3.JPG")}}));
  EXPECT_FALSE(answer.value("index_updated").toBool());
  const QJsonObject lead = answer.value("burst_groups")[0][0].toObject();
  EXPECT_EQ(lead.value("capture_time").toString(), "2024-01-08 09:30:00.000");
  EXPECT_EQ(lead.value("camera_model").toString(), "EOS R5");
  EXPECT_EQ(lead.value("width").toInt(), 96);
  EXPECT_GT(lead.value("file_size").toInt(), 0);
  EXPECT_EQ(get("api/bursts").body, first.body);  // unchanged library, same bytes

  shoot(path("Day/IMG_4.JPG"), "2024:01:08 09:30:01", "0");
  scan();
  EXPECT_EQ(groupPaths(QJsonDocument::fromJson(settled().body).object()).value(0).size(), 4);

  // Files removed behind the index's back leave with a refresh, which says so.
  ASSERT_TRUE(QFile::remove(path("Day/IMG_4.JPG")));
  ASSERT_TRUE(QFile::remove(path("Day/IMG_3.JPG")));
  const auto before = revision();
  const QJsonObject refreshed = bursts(true);
  EXPECT_TRUE(refreshed.value("index_updated").toBool());
  EXPECT_EQ(groupPaths(refreshed), (QList<QStringList>{{path("Day/IMG_1.JPG"), path("Day/IMG_2.JPG")}}));
  EXPECT_GT(revision(), before);
  EXPECT_FALSE(bursts(true).value("index_updated").toBool());
}

// The first answer over a library not measured yet comes at once, with every burst (their
// frames not measured yet neutral) and how far the measuring is; a job measures in the
// background, and the answer settles with the recommendations once it is done.
TEST_F(BurstRoutesTest, TheFirstAnswerDoesNotWaitForTheMeasuringWhichRunsInTheBackground) {
  constexpr int kBursts = 40;
  for (int b = 0; b < kBursts; ++b) {
    const QString time = QStringLiteral("2024:01:08 09:%1:00").arg(b, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 4; ++i) shoot(path(QStringLiteral("Day/B%1_%2.JPG").arg(b).arg(i)), time, QString::number(i * 2));
  }
  scan();
  const QJsonObject first = bursts();
  EXPECT_EQ(groupPaths(first).size(), kBursts);
  ASSERT_TRUE(first.contains("measuring")) << QJsonDocument(first).toJson().toStdString();
  const QJsonObject measuring = first.value("measuring").toObject();
  EXPECT_EQ(measuring.value("total").toInt(), kBursts * 4);
  EXPECT_LT(measuring.value("measured").toInt(), kBursts * 4);
  EXPECT_TRUE(service.context.jobs.running("burst_measures") || service.context.jobs.latest("burst_measures"));

  const QJsonObject done = QJsonDocument::fromJson(settled().body).object();
  ASSERT_FALSE(done.contains("measuring"));
  EXPECT_EQ(storedMeasures(), kBursts * 4);
  EXPECT_EQ(groupPaths(done).size(), kBursts);
  for (const auto& g : done.value("burst_groups").toArray()) {
    int recommended = 0;
    for (const auto& f : g.toArray()) recommended += f.toObject().value("recommend_keep").toInt();
    EXPECT_EQ(recommended, 1);
    // The fraction of a second is known now: frames 0.2 s apart.
    EXPECT_TRUE(g.toArray()[1].toObject().value("capture_time").toString().endsWith(".200"));
  }
}

// Measures are saved batch by batch: work stopped after the first batch keeps that batch.
// After a revision only the folders that changed are grouped again; the answer is, byte for
// byte, the one a grouping of the whole library from nothing gives, also when stored measures
// change without a revision.
TEST_F(BurstRoutesTest, ARevisionRegroupsWhatChangedAndAnswersAsAWholeGrouping) {
  const auto whole = [this] {
    auto draft = BurstDetector::draft(service.db, BurstDetector::indexedFrames(service.db.reader()));
    BurstDetector::mergeBackupCopies(service.db.reader(), draft.groups);
    return R"({"burst_groups":)" + draft.groups.dump() + R"(,"index_updated":false})";
  };
  for (const QString folder : {"A", "B", "C"}) {
    for (int i = 0; i < 3; ++i) shoot(path(folder + QStringLiteral("/IMG_%1.JPG").arg(i)), "2024:01:08 09:30:00", QString::number(i * 3));
  }
  scan();
  const std::string first = settled().body.toStdString();
  EXPECT_EQ(first, whole());

  // One folder's burst grows by a frame, another's loses one, a third folder is new.
  shoot(path("B/IMG_3.JPG"), "2024:01:08 09:30:01", "1");
  ASSERT_TRUE(QFile::remove(path("C/IMG_2.JPG")));
  shoot(path("D/IMG_0.JPG"), "2024:01:08 10:00:00", "0");
  shoot(path("D/IMG_1.JPG"), "2024:01:08 10:00:00", "5");
  scan();
  const std::string changed = settled().body.toStdString();
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed, whole());

  // Measures dropped behind the index's back: the answer goes back to neutral measures.
  service.db.write([](orvane::Connection& c) {
    c.prepare("DELETE FROM burst_measures WHERE path LIKE '%/A/%'").run();
    orvane::Revision::bump(c, {"bursts"});
  });
  const QJsonObject measuring = bursts();
  EXPECT_TRUE(measuring.contains("measuring"));
  const std::string again = settled().body.toStdString();
  EXPECT_EQ(again, whole());
}

TEST_F(BurstRoutesTest, MeasuresAreSavedAsTheyAreDone) {
  std::vector<orvane::BurstMeasures::Stamp> stamps;
  const int count = int(orvane::BurstMeasures::kBatch) + 10;
  for (int i = 0; i < count; ++i) {
    const QString file = path(QStringLiteral("Batch/F%1.JPG").arg(i));
    shoot(file, "2024:01:08 09:30:00", QString::number(i));
    stamps.push_back({file.toStdString(), QFileInfo(file).size(), double(i)});
  }
  std::size_t reported = 0;
  const auto measures = orvane::BurstMeasures::measureAndStore(
      service.db, stamps, [&](std::size_t n) { reported += n; }, [&] { return reported > 0; });
  EXPECT_EQ(reported, orvane::BurstMeasures::kBatch);
  EXPECT_EQ(storedMeasures(), std::int64_t(orvane::BurstMeasures::kBatch));
  const auto known = orvane::BurstMeasures::stored(service.db, stamps);
  EXPECT_TRUE(known.front().has_value());
  EXPECT_FALSE(known.back().has_value());
  EXPECT_EQ(known.front()->signature.size(), 64u);
}

// A burst copied byte for byte to a backup folder is listed once, counting its copy, as soon
// as the duplicate search knows the files' digests.
TEST_F(BurstRoutesTest, ABurstsBackupCopyIsMergedOnceTheDuplicateSearchKnowsIt) {
  QDir().mkpath(path("Backup/Day"));
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("Day/IMG_%1.JPG").arg(i);
    shoot(path(name), "2024:01:08 09:30:00", QString::number(i * 2));
    ASSERT_TRUE(QFile::copy(path(name), path("Backup/" + name)));
  }
  scan();
  const auto copiesOf = [](const QJsonObject& answer) {
    QList<int> copies;
    for (const auto& g : answer.value("burst_groups").toArray()) {
      copies << g.toArray()[0].toObject().value("burst_backup_copies").toInt(0);
    }
    return copies;
  };
  const QJsonObject before = QJsonDocument::fromJson(settled().body).object();
  EXPECT_EQ(copiesOf(before), (QList<int>{0, 0}));

  orvane::DuplicateFinder::of(service.db).listing({});
  const QJsonObject after = QJsonDocument::fromJson(settled().body).object();
  ASSERT_EQ(copiesOf(after), (QList<int>{1}));
  for (const auto& f : after.value("burst_groups")[0].toArray()) {
    EXPECT_EQ(f.toObject().value("burst_backup_copies").toInt(), 1);
  }

  // A copy changed since its digest was taken is no copy.
  ASSERT_TRUE(fixtures::writeJpeg(path("Backup/Day/IMG_1.JPG"), 90, 60,
                                  {.dateTimeOriginal = "2024:01:08 09:30:00", .model = "EOS R5", .subSecTimeOriginal = "2"}));
  scan();
  EXPECT_EQ(copiesOf(QJsonDocument::fromJson(settled().body).object()), (QList<int>{0, 0}));
}

// Five frames of one second whose fractions run against their names come back in the order
// they were taken: in the first answer (nothing measured yet), once measured, and in a folder's
// analysis; whether their folder was the first scanned or joined an index that held photos.
TEST(BurstCaptureOrder, FramesOfOneSecondFollowTheirFractionsNotTheirNames) {
  for (const bool joinsALibrary : {false, true}) {
    SCOPED_TRACE(joinsALibrary ? "joins a library" : "first folder");
    QTemporaryDir data;
    FreshCoreService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const QString photos = data.path() + "/Photos";
    if (joinsALibrary) {
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fixtures::writeJpeg(photos + QStringLiteral("/Earlier/DSC_%1.JPG").arg(i), 70, 50,
                                        {.dateTimeOriginal = QStringLiteral("2023:06:0%1 10:00:00").arg(i + 1),
                                         .model = "X-T5"}));
      }
      ASSERT_TRUE(service.scanFolder(photos + "/Earlier"));
    }
    for (int i = 0; i < 5; ++i) {  // IMG_5 at .000, IMG_4 at .200, … IMG_1 at .800
      ASSERT_TRUE(fixtures::writeJpeg(photos + QStringLiteral("/Burst/IMG_%1.JPG").arg(5 - i), 80 + i, 60,
                                      {.dateTimeOriginal = "2024:01:08 09:30:00", .model = "EOS R5",
                                       .subSecTimeOriginal = QStringLiteral("%1").arg(i * 200, 3, 10, QLatin1Char('0'))}));
    }
    ASSERT_TRUE(service.scanFolder(photos + "/Burst"));

    const auto answer = [&](const QString& endpoint, const QJsonObject& body = {}) {
      const QUrl url = ServiceHttp::endpoint(service.baseUrl(), endpoint);
      const HttpReply reply = await(body.isEmpty() ? ServiceHttp::get(url, 30s) : ServiceHttp::postJson(url, body, 30s));
      EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
      return QJsonDocument::fromJson(reply.body).object();
    };
    // The group's frames as "IMG_5 .000", in the answer's order.
    const auto frames = [](const QJsonObject& reply) {
      EXPECT_EQ(reply.value("burst_groups").toArray().size(), 1);
      QStringList shown;
      for (const auto& f : reply.value("burst_groups")[0].toArray()) {
        shown << QFileInfo(f.toObject().value("file_path").toString()).baseName() + " " +
                     f.toObject().value("capture_time").toString().right(4);
      }
      return shown.join(", ").toStdString();
    };
    const std::string inCaptureOrder = "IMG_5 .000, IMG_4 .200, IMG_3 .400, IMG_2 .600, IMG_1 .800";
    EXPECT_EQ(frames(answer("api/bursts")), inCaptureOrder) << "before the frames are measured";
    QJsonObject measured;
    ASSERT_TRUE(runUntil([&] { return !(measured = answer("api/bursts")).contains("measuring"); }, 60s));
    EXPECT_EQ(frames(measured), inCaptureOrder) << "once measured";
    EXPECT_EQ(frames(answer("api/bursts/from_folder", {{"folder_path", photos + "/Burst"}})), inCaptureOrder);
  }
}

TEST_F(BurstRoutesTest, AFolderIsAnalysedWithoutTouchingTheIndexItsFramesShowAndCanGoToTheTrashAndBack) {
  const QString card = tmp.path() + "/Card/DCIM/100CANON";
  shoot(card + "/A.JPG", "2024:02:02 08:00:00", "1");
  shoot(card + "/B.JPG", "2024:02:02 08:00:00", "5");
  scan();  // the library root holds nothing
  const auto before = revision();

  const QJsonObject answer = post("api/bursts/from_folder", {{"folder_path", tmp.path() + "/Card"}});
  EXPECT_EQ(groupPaths(answer), (QList<QStringList>{{card + "/A.JPG", card + "/B.JPG"}}));
  EXPECT_EQ(revision(), before);
  EXPECT_TRUE(groupPaths(bursts()).isEmpty());
  EXPECT_EQ(get("api/thumbnail", {{"path", card + "/A.JPG"}, {"size", "280"}, {"v", "2"}}).status, 200);

  QFile original(card + "/B.JPG");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  original.close();
  const QJsonObject moved = post("api/macos/trash", {{"file_paths", QJsonArray{card + "/B.JPG"}}});
  EXPECT_EQ(moved.value("trashed_count").toInt(), 1) << QJsonDocument(moved).toJson().toStdString();
  EXPECT_FALSE(QFileInfo::exists(card + "/B.JPG"));
  const QJsonObject back = post("api/trash/restore", {{"batch_id", moved.value("batch_id").toString()}});
  EXPECT_EQ(back.value("restored_count").toInt(), 1);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), bytes);
  EXPECT_TRUE(groupPaths(bursts()).isEmpty());  // restored, still not indexed

  // A folder that cannot be read, and one outside every analysed folder.
  EXPECT_EQ(post("api/bursts/from_folder", {{"folder_path", tmp.path() + "/Nowhere"}}, 400).value("detail").toString(),
            "无法读取这个文件夹。");
  ASSERT_TRUE(fixtures::writeJpeg(tmp.path() + "/Elsewhere/C.JPG", 40, 30));
  EXPECT_EQ(get("api/thumbnail", {{"path", tmp.path() + "/Elsewhere/C.JPG"}, {"size", "280"}}).status, 403);
  post("api/macos/trash", {{"file_paths", QJsonArray{tmp.path() + "/Elsewhere/C.JPG"}}}, 403);
  EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/Elsewhere/C.JPG"));
}

TEST_F(BurstRoutesTest, AHandOffToBurstsAnswersTheBurstsAmongTheHandedPhotos) {
  shoot(path("S/1.JPG"), "2024:03:03 12:00:00", "0");
  shoot(path("S/2.JPG"), "2024:03:03 12:00:00", "3");
  shoot(path("S/3.JPG"), "2024:03:03 12:00:00", "6");
  shoot(path("S/Lone.JPG"), "2024:03:03 15:00:00", "0");
  scan();
  const QJsonObject reply = post("api/handoff/resolve", {{"target", "bursts"},
                                                         {"source", "gallerySelection"},
                                                         {"paths", QJsonArray{path("S/1.JPG"), path("S/2.JPG"),
                                                                              path("S/Lone.JPG"), "/not/indexed.jpg"}}});
  EXPECT_EQ(reply.value("accepted_count").toInt(), 2);
  EXPECT_FALSE(reply.value("excluded_summary").toString().isEmpty());
  EXPECT_EQ(reply.value("db_revision").toInteger(), revision());
  EXPECT_EQ(groupPaths(reply), (QList<QStringList>{{path("S/1.JPG"), path("S/2.JPG")}}));
}

}  // namespace
