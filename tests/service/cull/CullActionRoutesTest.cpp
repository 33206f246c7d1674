#include "core/Json.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/CullAnalyzeResponse.h"
#include "cull/CullDecision.h"
#include "cull/CullHandoff.h"
#include "cull/CullHandoffReport.h"
#include "cull/CullSession.h"
#include "cull/CullTrashResult.h"
#include "journal/Operations.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// Detail everywhere: small squares of random grey.
QImage texture(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  QPainter painter(&image);
  for (int y = 0; y < height; y += 8) {
    for (int x = 0; x < width; x += 8) {
      const int v = 40 + static_cast<int>(random.bounded(180));
      painter.fillRect(x, y, 8, 8, QColor(v, v, v));
    }
  }
  return image;
}

QByteArray read(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sidecar as a RAW editor leaves one: four stars.
QByteArray ratedSidecar() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
         "</rdf:RDF></x:xmpmeta>\n";
}

QImage blurred(const QImage& image, int factor) {
  return image.scaled(image.width() / factor, image.height() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The decisions, Trash, analysis and hand-off of sessions, in process, over a shooting folder
// in the user's home: a burst of three RAW + JPEG pairs, then a single JPEG.
class CullActionRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = Paths::home() + "/Pictures/Cull Actions";
    QDir(root).removeRecursively();
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
    for (int i = 0; i < 3; ++i) {
      const QByteArray bytes = fixtures::jpeg(300, 200, Exif{QString("2024:06:01 10:00:0%1").arg(i), "Z 8"});
      ASSERT_TRUE(fixtures::writeFile(path(QString("DSC_%1.JPG").arg(i)), bytes));
      ASSERT_TRUE(fixtures::writeFile(path(QString("DSC_%1.NEF").arg(i)), bytes));
    }
    ASSERT_TRUE(fixtures::writeJpeg(path("single.jpg"), 120, 80, Exif{"2024:06:01 11:00:00", "Z 8"}));
    s = create();
    ASSERT_EQ(s.groups.size(), 2u);
  }

  QString path(const QString& name) const { return root + "/" + name; }
  QString sessionRoute(const QString& suffix = {}) const { return "api/cull/session/" + s.id + suffix; }
  HttpReply post(const QString& route, const QJsonObject& body) {
    return await(ServiceHttp::postJson(service.url(route), body, 60s));
  }
  HttpReply patch(const QJsonObject& body) {
    return await(ServiceHttp::patchJson(service.url(sessionRoute("/decision")), body, 20s));
  }
  CullSession create() {
    const HttpReply reply = post("api/cull/sessions", {{"folder_path", root}, {"date", ""}, {"name", "动作"}});
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return json::decode<CullSession>(reply.body).value_or(CullSession{});
  }
  CullSession reload() {
    const HttpReply reply = await(ServiceHttp::get(service.url(sessionRoute()), 20s));
    EXPECT_EQ(reply.status, 200);
    auto session = json::decode<CullSession>(reply.body);
    EXPECT_TRUE(session) << reply.body.left(300).constData();
    return session.value_or(CullSession{});
  }
  static const CullPhoto* find(const CullSession& session, const QString& p) {
    for (const auto& g : session.groups) {
      for (const auto& photo : g.photos) {
        if (photo.path == p) return &photo;
      }
    }
    return nullptr;
  }
  CullHandoffReport handoff() {
    const HttpReply reply = post(sessionRoute("/handoff"), {{"write_xmp", true}, {"include_rating_1", true}});
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return json::decode<CullHandoffReport>(reply.body).value_or(CullHandoffReport{});
  }
  QJsonObject decision(const QString& p, const QString& flag, int rating, const QString& color) {
    return {{"path", p}, {"flag", flag}, {"rating", rating}, {"color", color}};
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
  QString homeTrash;
  CullSession s;
};

TEST_F(CullActionRoutesTest, DecisionsAreStoredValidatedAndReset) {
  const HttpReply ok = patch(decision(path("DSC_1.JPG"), "pick", 4, "red"));
  ASSERT_EQ(ok.status, 200) << ok.body.constData();
  const auto saved = json::decode<CullDecisionResponse>(ok.body);
  ASSERT_TRUE(saved) << ok.body.constData();
  EXPECT_EQ(saved->decision.flag, "pick");
  EXPECT_EQ(saved->decision.rating, 4);
  EXPECT_TRUE(saved->decision.updatedAt);
  EXPECT_EQ(saved->summary.picked, 1);
  EXPECT_EQ(saved->summary.reviewed, 1);
  ASSERT_TRUE(saved->photo);
  EXPECT_EQ(saved->photo->color, "red");
  ASSERT_EQ(patch(decision(path("single.jpg"), "reject", 0, "")).status, 200);

  const struct {
    QJsonObject body;
    int status;
  } refused[] = {
      {decision(path("DSC_1.JPG"), "pick", 7, ""), 400},
      {decision(path("DSC_1.JPG"), "pick", -1, ""), 400},
      {decision(path("DSC_1.JPG"), "keep", 1, ""), 400},
      {decision(path("DSC_1.JPG"), "pick", 1, "orange"), 400},
      {{{"path", path("DSC_1.JPG")}, {"flag", "pick"}, {"rating", 2.5}, {"color", ""}}, 400},
      {{{"path", path("DSC_1.JPG")}, {"flag", "pick"}, {"rating", 1}}, 400},
      {decision(path("DSC_1.NEF"), "pick", 1, ""), 404},  // a RAW twin is no photo of its own
      {decision("/etc/passwd", "pick", 1, ""), 404},
  };
  for (const auto& c : refused) {
    const HttpReply reply = patch(c.body);
    EXPECT_EQ(reply.status, c.status) << QJsonDocument(c.body).toJson().constData();
    EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object().value("detail").isString());
  }
  EXPECT_EQ(await(ServiceHttp::patchJson(service.url("api/cull/session/nope/decision"),
                                         decision(path("DSC_1.JPG"), "pick", 1, ""), 10s))
                .status,
            404);

  CullSession again = reload();
  EXPECT_EQ(find(again, path("DSC_1.JPG"))->flag, "pick");
  EXPECT_EQ(find(again, path("DSC_1.JPG"))->rating, 4);
  EXPECT_EQ(find(again, path("single.jpg"))->flag, "reject");
  EXPECT_EQ(again.summary.reviewed, 2);

  // Reset clears flags and ratings; the colour labels stay, the files are untouched.
  const HttpReply reset = await(ServiceHttp::postEmpty(service.url(sessionRoute("/reset")), 20s));
  ASSERT_EQ(reset.status, 200) << reset.body.constData();
  const auto cleared = json::decode<CullSession>(reset.body);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(find(*cleared, path("DSC_1.JPG"))->flag, "none");
  EXPECT_EQ(find(*cleared, path("DSC_1.JPG"))->rating, 0);
  EXPECT_EQ(find(*cleared, path("DSC_1.JPG"))->color, "red");
  EXPECT_EQ(cleared->summary.reviewed, 0);
  EXPECT_EQ(await(ServiceHttp::postEmpty(service.url("api/cull/session/nope/reset"), 10s)).status, 404);
}

TEST_F(CullActionRoutesTest, TrashMovesOnlyTheSessionsFilesRestorably) {
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "pick", 2, "")).status, 200);
  // Anything outside the session refuses the whole request before a file moves.
  const HttpReply refused =
      post(sessionRoute("/trash"), {{"paths", QJsonArray{path("DSC_1.JPG"), Paths::home() + "/.bashrc"}}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(QFile::exists(path("DSC_1.JPG")));

  // A photo with its RAW twin, the RAW twin alone of another, and a file already gone.
  QFile::remove(path("DSC_2.JPG"));
  const HttpReply reply = post(sessionRoute("/trash"), {{"paths", QJsonArray{path("DSC_1.JPG"), path("DSC_1.NEF"),
                                                                             path("DSC_0.NEF"), path("DSC_2.JPG")}}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const auto result = json::decode<CullTrashResult>(reply.body);
  ASSERT_TRUE(result) << reply.body.constData();
  EXPECT_EQ(result->trashedCount, 3);
  EXPECT_EQ(result->missingFiles, QStringList{path("DSC_2.JPG")});
  EXPECT_TRUE(result->failedFiles.empty());
  EXPECT_EQ(result->removedPhotos, 1);
  ASSERT_TRUE(result->session);
  const CullSession& after = *result->session;
  EXPECT_FALSE(find(after, path("DSC_1.JPG")));
  ASSERT_TRUE(find(after, path("DSC_0.JPG")));
  EXPECT_TRUE(find(after, path("DSC_0.JPG"))->rawPath.isEmpty());
  EXPECT_EQ(find(after, path("DSC_0.JPG"))->flag, "pick");
  // The twin whose JPEG went carries on as the RAW photo.
  ASSERT_TRUE(find(after, path("DSC_2.NEF")));
  EXPECT_TRUE(find(after, path("DSC_2.NEF"))->isRaw);
  EXPECT_EQ(after.summary.photoCount, 3);
  EXPECT_EQ(after.groups[0].count, 2);
  EXPECT_EQ(reload().summary.photoCount, 3);

  for (const char* name : {"DSC_1.JPG", "DSC_1.NEF", "DSC_0.NEF"}) {
    EXPECT_FALSE(QFile::exists(path(name)));
    EXPECT_TRUE(QFile::exists(homeTrash + "/files/" + name)) << name;
    const QString info = QString::fromUtf8([&] {
      QFile f(homeTrash + "/info/" + name + ".trashinfo");
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << name;
  }
  // The batch comes back through the Trash undo.
  const QString batch = QJsonDocument::fromJson(reply.body).object().value("batch_id").toString();
  const HttpReply restored = post("api/trash/restore", {{"batch_id", batch}});
  ASSERT_EQ(restored.status, 200) << restored.body.constData();
  EXPECT_EQ(QJsonDocument::fromJson(restored.body).object().value("restored_count").toInt(), 3);
  EXPECT_TRUE(QFile::exists(path("DSC_1.NEF")));

  // Emptying the session answers without one.
  const CullSession left = reload();
  QJsonArray rest;
  for (const auto& g : left.groups) {
    for (const auto& p : g.photos) rest.append(p.path);
  }
  const HttpReply last = post(sessionRoute("/trash"), {{"paths", rest}});
  ASSERT_EQ(last.status, 200) << last.body.constData();
  const auto emptied = json::decode<CullTrashResult>(last.body);
  ASSERT_TRUE(emptied);
  EXPECT_FALSE(emptied->session);
  EXPECT_EQ(emptied->removedPhotos, 3);
  EXPECT_EQ(await(ServiceHttp::get(service.url(sessionRoute()), 10s)).status, 404);
}

TEST_F(CullActionRoutesTest, AnalysisFindsTheSharpFrameFromThePixels) {
  const QString burst = Paths::home() + "/Pictures/Burst";
  QDir(burst).removeRecursively();
  QDir().mkpath(burst);
  const QImage sharp = texture(1200, 800, 7);
  ASSERT_TRUE(blurred(sharp, 6).save(burst + "/a.jpg", "JPEG", 92));
  ASSERT_TRUE(sharp.save(burst + "/b.jpg", "JPEG", 92));
  ASSERT_TRUE(blurred(sharp, 3).save(burst + "/c.jpg", "JPEG", 92));
  const HttpReply made = post("api/cull/sessions", {{"folder_path", burst}, {"date", ""}, {"name", "连拍"}});
  ASSERT_EQ(made.status, 200) << made.body.constData();
  const CullSession b = *json::decode<CullSession>(made.body);
  ASSERT_EQ(b.groups.size(), 1u);
  const QString route = "api/cull/session/" + b.id + "/analyze";
  ASSERT_EQ(await(ServiceHttp::patchJson(service.url("api/cull/session/" + b.id + "/decision"),
                                         decision(burst + "/a.jpg", "reject", 0, ""), 10s))
                .status,
            200);

  const HttpReply reply = post(route, {{"group_id", b.groups[0].id}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const auto analysed = json::decode<CullAnalyzeResponse>(reply.body);
  ASSERT_TRUE(analysed) << reply.body.constData();
  const CullGroup& g = analysed->group;
  EXPECT_EQ(g.bestPath, burst + "/b.jpg");
  ASSERT_TRUE(g.analysis);
  EXPECT_EQ(g.analysis->photoCount, 3);
  EXPECT_EQ(g.analysis->bestPath, burst + "/b.jpg");
  ASSERT_EQ(g.photos.size(), 3u);
  double sharpness[3];
  for (int i = 0; i < 3; ++i) {
    const CullPhoto& p = g.photos[i];
    ASSERT_TRUE(p.analysisScore && p.analysisMetrics && p.isBestCandidate && p.analysisReasons) << i;
    EXPECT_GE(*p.analysisScore, 0);
    EXPECT_LE(*p.analysisScore, 100);
    EXPECT_EQ(*p.isBestCandidate, i == 1);
    sharpness[i] = p.analysisMetrics->normSharpness.value_or(-1);
    EXPECT_GE(p.analysisMetrics->exposureScore.value_or(-1), 0);
    EXPECT_EQ(p.analysisMetrics->hasFace, false);
  }
  EXPECT_DOUBLE_EQ(sharpness[1], 1.0);
  EXPECT_LT(sharpness[0], sharpness[2]);
  EXPECT_LT(sharpness[2], 1.0);
  EXPECT_EQ(g.photos[0].flag, "reject");  // with the decisions as stored
  ASSERT_TRUE(analysed->sessionSummary);
  EXPECT_EQ(analysed->sessionSummary->rejected, 1);

  // Kept with the session.
  const auto stored = json::decode<CullSession>(
      await(ServiceHttp::get(service.url("api/cull/session/" + b.id), 10s)).body);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->groups[0].bestPath, burst + "/b.jpg");
  EXPECT_TRUE(stored->groups[0].photos[2].analysisScore);
  EXPECT_EQ(post(route, {{"group_id", "g9999"}}).status, 404);
  EXPECT_EQ(post(route, {}).status, 400);
}

// What exiftool reads from a sidecar: tag → value.
QJsonObject exiftool(const QString& file, const QStringList& tags) {
  QProcess p;
  p.start("exiftool", QStringList{"-j", "-n"} + tags + QStringList{file});
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array().at(0).toObject();
}

TEST_F(CullActionRoutesTest, HandoffWritesSidecarsARawEditorReads) {
  // DSC_0 already has a darktable sidecar with tags of its own.
  const QByteArray existing =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:darktable=\"http://darktable.sf.net/\" "
      "xmp:Rating=\"1\" xmp:Label=\"Blue\" darktable:history_end=\"3\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Sunrise</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>\n";
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.NEF.xmp"), existing));
  const QByteArray original = [&] {
    QFile f(path("DSC_0.NEF"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // A hand-off cut short left its hidden copy behind; the next one replaces it.
  ASSERT_TRUE(fixtures::writeFile(path(".DSC_1.xmp.orvane-tmp"), "<half"));
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "pick", 5, "green")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_1.JPG"), "reject", 0, "")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_2.JPG"), "none", 1, "purple")).status, 200);

  const HttpReply reply = post(sessionRoute("/handoff"), {{"write_xmp", true}, {"include_rating_1", true}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const auto report = json::decode<CullHandoffReport>(reply.body);
  ASSERT_TRUE(report) << reply.body.constData();
  EXPECT_EQ(report->status, "handoff");
  EXPECT_EQ(report->selected, 1);  // the pick alone, as the sheet's "保留" counts
  EXPECT_EQ(report->rejected, 1);
  EXPECT_EQ(report->xmpFiles, 3);  // the darktable sidecar updated, two new ones
  EXPECT_EQ(report->backups, 1);
  EXPECT_TRUE(report->errors.empty());
  EXPECT_EQ(report->folderPath, root);

  const struct {
    QString sidecar;
    int rating;
    QString label;
  } expected[] = {{path("DSC_0.NEF.xmp"), 5, "Green"}, {path("DSC_1.xmp"), -1, "Red"}, {path("DSC_2.xmp"), 1, "Purple"}};
  for (const auto& e : expected) {
    const QJsonObject tags = exiftool(e.sidecar, {"-XMP:Rating", "-XMP:Label"});
    EXPECT_EQ(tags.value("Rating").toInt(-9), e.rating) << e.sidecar.toStdString();
    EXPECT_EQ(tags.value("Label").toString(), e.label) << e.sidecar.toStdString();
  }
  EXPECT_FALSE(QFile::exists(path("DSC_0.xmp")));  // the existing sidecar is the one
  EXPECT_FALSE(QFile::exists(path("single.xmp")));  // no decision, no sidecar
  EXPECT_FALSE(QFile::exists(path("single.jpg.xmp")));
  const QJsonObject kept = exiftool(path("DSC_0.NEF.xmp"), {"-XMP:Title", "-XMP-darktable:all"});
  EXPECT_EQ(kept.value("Title").toString(), "Sunrise");
  EXPECT_EQ(kept.value("History_end").toInt(), 3) << QJsonDocument(kept).toJson().constData();
  EXPECT_EQ(QDir(root).entryList(QStringList{"*.orvane-tmp"}, QDir::Hidden | QDir::Files).size(), 0);
  QFile raw(path("DSC_0.NEF"));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_EQ(raw.readAll(), original);

  // The backup holds the sidecar as it was; the manifest and the kept list name the files.
  const QString backups = QFileInfo(report->manifestPath).absolutePath() + "/backups";
  const QStringList stamps = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(stamps.size(), 1);
  QFile backup(backups + "/" + stamps[0] + "/DSC_0.NEF.xmp");
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), existing);
  QFile manifest(report->manifestPath);
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QJsonObject m = QJsonDocument::fromJson(manifest.readAll()).object();
  EXPECT_EQ(m.value("photos").toArray().size(), 4);
  QFile list(report->selectedTxt);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts),
            (QStringList{path("DSC_0.JPG"), path("DSC_0.NEF")}))
      << "the picks alone: a rated photo is not kept";

  const CullSession after = reload();
  EXPECT_EQ(after.status, "handoff");
  ASSERT_TRUE(after.handoff);
  EXPECT_EQ(after.handoff->xmp, 3);
  EXPECT_TRUE(after.handoffAt);
}

TEST_F(CullActionRoutesTest, HandoffReportsEachFileItCannotWrite) {
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "pick", 3, "")).status, 200);
  ASSERT_EQ(patch(decision(path("single.jpg"), "pick", 2, "")).status, 200);
  // A folder stands where the new sidecar would go: that photo fails, the other is written.
  ASSERT_TRUE(QDir().mkpath(path("DSC_0.xmp")));
  CullHandoffReport report = handoff();
  EXPECT_EQ(report.xmpFiles, 1);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].path, path("DSC_0.JPG"));
  EXPECT_FALSE(report.errors[0].error.isEmpty());
  EXPECT_EQ(report.selected, 2);
  EXPECT_TRUE(QFile::exists(path("single.jpg.xmp"))) << "a lone JPEG's sidecar names its extension";
  EXPECT_TRUE(QFileInfo(path("DSC_0.xmp")).isDir());
  EXPECT_EQ(QDir(root).entryList(QStringList{"*.orvane-tmp"}, QDir::Hidden | QDir::Files).size(), 0);

  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  QDir(path("DSC_0.xmp")).removeRecursively();
  ASSERT_TRUE(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  report = handoff();
  QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(report.xmpFiles, 0);
  EXPECT_EQ(report.errors.size(), 2u);
  EXPECT_TRUE(QFile::exists(report.manifestPath));
}

// A hand-off writes only what the user decided: an undecided photo's sidecar stays byte for
// byte, a property left unset keeps its value, and each hand-off backs up into a folder of
// its own, two in the same second included.
TEST_F(CullActionRoutesTest, HandoffWritesOnlyDecisionsAndNeverOverwritesABackup) {
  const QByteArray existing =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\" xmp:Label=\"Red\"/>"
      "</rdf:RDF></x:xmpmeta>\n";
  // single.jpg is left "未标"; DSC_0 gets only a colour; DSC_1 only a pick.
  ASSERT_TRUE(fixtures::writeFile(path("single.xmp"), existing));
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), existing));
  ASSERT_TRUE(fixtures::writeFile(path("DSC_1.xmp"), existing));
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "none", 0, "blue")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_1.JPG"), "pick", 0, "")).status, 200);

  const CullHandoffReport first = handoff();
  EXPECT_EQ(read(path("single.xmp")), existing) << "an undecided photo's sidecar is untouched";
  EXPECT_EQ(read(path("DSC_1.xmp")), existing) << "a pick its sidecar already rates above zero is left as it is";
  const QJsonObject tags = exiftool(path("DSC_0.xmp"), {"-XMP:Rating", "-XMP:Label"});
  EXPECT_EQ(tags.value("Rating").toInt(-9), 4) << "the rating the user did not touch stays";
  EXPECT_EQ(tags.value("Label").toString(), "Blue");
  EXPECT_EQ(first.xmpFiles, 1);
  EXPECT_EQ(first.backups, 1);
  EXPECT_EQ(first.selected, 1);

  // Twice more at once: every hand-off keeps its own backups.
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "none", 0, "green")).status, 200);
  const CullHandoffReport second = handoff();
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "none", 0, "yellow")).status, 200);
  const CullHandoffReport third = handoff();
  EXPECT_EQ(second.backups + third.backups, 2);
  const QString backups = QFileInfo(first.manifestPath).absolutePath() + "/backups";
  QStringList labels;
  QDirIterator it(backups, {"DSC_0.xmp"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) labels << exiftool(it.next(), {"-XMP:Label"}).value("Label").toString();
  labels.sort();
  EXPECT_EQ(labels, (QStringList{"Blue", "Green", "Red"})) << "each sidecar as each hand-off found it";
}

// The history holds each sidecar as it was: the undo puts an old one back byte for byte and
// removes a new one, but leaves one a RAW editor wrote to since.
TEST_F(CullActionRoutesTest, AHandoffIsUndoneFromTheHistory) {
  const QByteArray existing = ratedSidecar();
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), existing));
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "none", 0, "blue")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_1.JPG"), "pick", 0, "")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_2.JPG"), "reject", 0, "")).status, 200);
  const HttpReply reply = post(sessionRoute("/handoff"), {{"write_xmp", true}, {"include_rating_1", true}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const QString op = QJsonDocument::fromJson(reply.body).object().value("op_id").toString();
  ASSERT_FALSE(op.isEmpty()) << reply.body.constData();
  ASSERT_TRUE(QFileInfo::exists(path("DSC_1.xmp")) && QFileInfo::exists(path("DSC_2.xmp")));

  QUrl list = service.url("api/history/operations");
  list.setQuery("kind=cull_handoff");
  const HttpReply listed = await(ServiceHttp::get(list, 20s));
  ASSERT_EQ(listed.status, 200) << listed.body.constData();
  const QJsonObject row = QJsonDocument::fromJson(listed.body).object().value("operations").toArray().at(0).toObject();
  EXPECT_EQ(row.value("op_id").toString(), op);
  EXPECT_TRUE(row.value("can_undo").toBool()) << listed.body.constData();

  const QByteArray editors = read(path("DSC_1.xmp")) + " ";
  ASSERT_TRUE(fixtures::writeFile(path("DSC_1.xmp"), editors));  // a RAW editor wrote to it since
  const HttpReply undo = await(ServiceHttp::postEmpty(service.url("api/history/operations/" + op + "/undo"), 30s));
  ASSERT_EQ(undo.status, 200) << undo.body.constData();
  const QJsonObject undone = QJsonDocument::fromJson(undo.body).object();
  EXPECT_EQ(undone.value("restored").toInt(), 2) << undo.body.constData();
  EXPECT_EQ(undone.value("conflict_count").toInt(), 1);
  EXPECT_EQ(read(path("DSC_0.xmp")), existing);
  EXPECT_FALSE(QFileInfo::exists(path("DSC_2.xmp")));
  EXPECT_EQ(read(path("DSC_1.xmp")), editors);
}

// A sidecar that stands as it was before the hand-off already (put back by an undo killed
// before it could say so, or by hand) counts as put back, never as a conflict.
TEST_F(CullActionRoutesTest, AnUndoCountsASidecarAlreadyAsItWasAsPutBack) {
  const QByteArray existing = ratedSidecar();
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), existing));
  ASSERT_EQ(patch(decision(path("DSC_0.JPG"), "none", 0, "blue")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_1.JPG"), "pick", 0, "")).status, 200);
  const HttpReply reply = post(sessionRoute("/handoff"), {{"write_xmp", true}});
  const QString op = QJsonDocument::fromJson(reply.body).object().value("op_id").toString();
  ASSERT_FALSE(op.isEmpty()) << reply.body.constData();
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), existing));
  ASSERT_TRUE(QFile::remove(path("DSC_1.xmp")));

  const HttpReply undo = await(ServiceHttp::postEmpty(service.url("api/history/operations/" + op + "/undo"), 30s));
  ASSERT_EQ(undo.status, 200) << undo.body.constData();
  const QJsonObject undone = QJsonDocument::fromJson(undo.body).object();
  EXPECT_EQ(undone.value("restored").toInt(), 2);
  EXPECT_EQ(undone.value("conflict_count").toInt(), 0);
  EXPECT_EQ(undone.value("status").toString(), "undone");
  EXPECT_EQ(read(path("DSC_0.xmp")), existing);
}

// A hand-off cut short between its renames is settled on the next start from what lies on
// disk: a sidecar that landed can be undone, one that did not never counts as written.
TEST_F(CullActionRoutesTest, AHandoffCutShortIsSettledFromTheDisk) {
  orvane::Operation op{"cull-handoff-cut", orvane::CullHandoff::kOperationKind, "running", "2026-01-01T00:00:00",
                       "2026-01-01T00:00:00", {}};
  for (const char* name : {"DSC_0.xmp", "DSC_1.xmp"}) {
    orvane::OperationEntry entry;
    entry.filePath = path(name).toStdString();
    entry.indexPath = entry.filePath;
    entry.writeMode = "sidecar";
    entry.status = "pending";
    entry.beforeValues = nlohmann::json{{"sidecar", entry.filePath}, {"sidecar_existed", false}}.dump();
    op.entries.push_back(entry);
  }
  service.db.write([&](orvane::Connection& db) { orvane::Operations::record(db, op); });
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), "landed"));
  ASSERT_TRUE(fixtures::writeFile(path(".DSC_1.xmp.orvane-tmp"), "never renamed"));

  orvane::CullHandoff::recover(service.db);
  const auto settled = orvane::Operations::find(service.db.reader(), op.opId);
  ASSERT_TRUE(settled.has_value());
  EXPECT_EQ(settled->status, "partial");
  EXPECT_EQ(settled->entries[0].status, "success");
  EXPECT_EQ(settled->entries[1].status, "skipped");
  EXPECT_FALSE(QFileInfo::exists(path(".DSC_1.xmp.orvane-tmp")));
}

// A kept photo reads as kept in a RAW editor, which filters by rating: one star at least,
// unless its sidecar rates it higher already.
TEST_F(CullActionRoutesTest, AKeptPhotoWithoutStarsReadsAsOneStarAtLeast) {
  const auto sidecar = [](const char* rating, const char* label) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"") +
           rating + "\" xmp:Label=\"" + label + "\"/></rdf:RDF></x:xmpmeta>\n";
  };
  // DSC_0 was rejected by an earlier hand-off; DSC_1 has three stars from the editor.
  ASSERT_TRUE(fixtures::writeFile(path("DSC_0.xmp"), sidecar("-1", "Red")));
  const QByteArray rated = sidecar("3", "Blue");
  ASSERT_TRUE(fixtures::writeFile(path("DSC_1.xmp"), rated));
  for (const char* name : {"DSC_0.JPG", "DSC_1.JPG", "DSC_2.JPG"}) {
    ASSERT_EQ(patch(decision(path(name), "pick", 0, "")).status, 200);
  }
  const CullHandoffReport report = handoff();
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(report.selected, 3);
  EXPECT_EQ(report.xmpFiles, 2);
  EXPECT_EQ(report.backups, 1);
  const struct {
    const char* sidecar;
    int rating;
    const char* label;
  } expected[] = {{"DSC_0.xmp", 1, "Red"}, {"DSC_1.xmp", 3, "Blue"}, {"DSC_2.xmp", 1, ""}};
  for (const auto& e : expected) {
    const QJsonObject tags = exiftool(path(e.sidecar), {"-XMP:Rating", "-XMP:Label"});
    EXPECT_EQ(tags.value("Rating").toInt(-9), e.rating) << e.sidecar;
    EXPECT_EQ(tags.value("Label").toString(), e.label) << e.sidecar;
  }
  EXPECT_EQ(read(path("DSC_1.xmp")), rated) << "a sidecar that already says so is not written again";
}

// Two different photos with one stem get a sidecar each, named with their extensions; a RAW +
// JPEG pair shares "name.xmp".
TEST_F(CullActionRoutesTest, HandoffGivesPhotosSharingAStemTheirOwnSidecars) {
  ASSERT_TRUE(fixtures::writeJpeg(path("X.jpg"), 120, 80, Exif{"2024:06:01 12:00:00", "Z 8"}));
  QImage still(100, 60, QImage::Format_RGB32);
  still.fill(Qt::darkGreen);
  ASSERT_TRUE(still.save(path("X.png")));
  s = create();
  const auto x = find(s, path("X.jpg"));
  const auto t = find(s, path("X.png"));
  ASSERT_TRUE(x && t) << "both stills are photos of the session";
  ASSERT_EQ(patch(decision(path("X.jpg"), "pick", 3, "")).status, 200);
  ASSERT_EQ(patch(decision(path("X.png"), "reject", 0, "")).status, 200);
  ASSERT_EQ(patch(decision(path("DSC_2.JPG"), "none", 2, "")).status, 200);
  const HttpReply reply = post(sessionRoute("/handoff"), {{"write_xmp", true}, {"include_rating_1", true}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const auto report = json::decode<CullHandoffReport>(reply.body);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->errors.empty()) << reply.body.constData();
  EXPECT_EQ(report->xmpFiles, 3);
  EXPECT_FALSE(QFile::exists(path("X.xmp")));
  EXPECT_EQ(exiftool(path("X.jpg.xmp"), {"-XMP:Rating"}).value("Rating").toInt(-9), 3);
  EXPECT_EQ(exiftool(path("X.png.xmp"), {"-XMP:Rating"}).value("Rating").toInt(-9), -1);
  EXPECT_EQ(exiftool(path("DSC_2.xmp"), {"-XMP:Rating"}).value("Rating").toInt(-9), 2) << "the pair's shared sidecar";
}

}  // namespace
