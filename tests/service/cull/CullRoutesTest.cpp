/*
 * Checks how shots are split into days and bursts, first by calling the arrangement directly on
 * made-up shots, then through the cull HTTP routes of a service running inside the test process.
 * The fixture writes a small shooting folder, and its helpers send JSON and decode the replies
 * into the client's own types, so a case covers the route and the decoding together. Cases about
 * the index or stored decisions also use the service's database directly. The expected counts
 * follow from the generated files, so changing the folder in SetUp shifts numbers in several
 * cases.
 */
#include "cull/CullFolderReader.h"
#include "index/Indexer.h"

#include "core/Json.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/CullOverview.h"
#include "cull/CullPreview.h"
#include "cull/CullSession.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;
using orvane::CullFolderReader;
using orvane::CullShot;

// The path is built from the time unless a name is given, so two shots of the same second need a
// name to stay distinct: the first table row uses "b" for its second shot at 10:00:02.
CullShot shotAt(const std::string& time, const std::string& camera = "A", const std::string& name = "") {
  CullShot s;
  s.path = "/p/" + (name.empty() ? time : name);
  s.sortTime = time;
  s.captureTime = time;
  s.camera = camera;
  return s;
}

// Sizes of the days and of their groups.
std::vector<std::vector<std::size_t>> shape(const orvane::CullFolder& folder) {
  std::vector<std::vector<std::size_t>> out;
  for (const auto& day : folder.days) {
    // Added before the groups are read, so a day without groups would still show up as an empty
    // list.
    out.emplace_back();
    for (const auto& g : day.groups) out.back().push_back(g.shots.size());
  }
  return out;
}

TEST(CullFolderArrangement, DaysAndBursts) {
  using Shape = std::vector<std::vector<std::size_t>>;
  // In the first row the gaps are 2 s, 0 s and 3 s, so three shots stay together and the last
  // stands alone: one day, {3, 1}. The night rows pin the day border from both sides: 03:59 after
  // a pause of 2 h 49 min still belongs to June 1, while 04:00 after eight hours opens June 2. The
  // three night shots lie hours apart, so they share a day but form three groups.
  const struct {
    const char* what;
    std::vector<CullShot> shots;
    Shape shape;
  } cases[] = {
      {"gaps of 2 s stay one burst, 3 s part",
       {shotAt("2024:06:01 10:00:00"), shotAt("2024:06:01 10:00:02"), shotAt("2024:06:01 10:00:02", "A", "b"),
        shotAt("2024:06:01 10:00:05")},
       {{3, 1}}},
      {"another camera starts a group", {shotAt("2024:06:01 10:00:00"), shotAt("2024:06:01 10:00:01", "B")}, {{1, 1}}},
      {"in any order", {shotAt("2024:06:02 09:00:00"), shotAt("2024:06:01 09:00:00")}, {{1}, {1}}},
      {"a night shoot past midnight stays on its day",
       {shotAt("2024:06:01 23:30:00"), shotAt("2024:06:02 01:10:00"), shotAt("2024:06:02 03:59:00"),
        shotAt("2024:06:02 09:00:00")},
       {{1, 1, 1}, {1}}},
      {"an early photo after a long pause starts its day",
       {shotAt("2024:06:01 20:00:00"), shotAt("2024:06:02 04:00:00")},
       {{1}, {1}}},
      {"month and year borders count as 1 s", {shotAt("2023:12:31 23:59:59"), shotAt("2024:01:01 00:00:00")}, {{2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(CullFolderReader::arrange(c.shots)), c.shape) << c.what;

  // 230 shots of one second have no gap to part them, so this shows the cap of 100 per group: 100
  // + 100 + 30. Counting from 1000 keeps the names four digits long, so their text order is also
  // their number order.
  std::vector<CullShot> long_;
  for (int i = 0; i < 230; ++i) long_.push_back(shotAt("2024:06:01 10:00:00", "A", std::to_string(1000 + i)));
  EXPECT_EQ(shape(CullFolderReader::arrange(long_)), (Shape{{100, 100, 30}}));
  // The day is named after its first shot, with dashes instead of colons, although the second shot
  // was taken on June 2.
  EXPECT_EQ(CullFolderReader::arrange({shotAt("2024:06:01 23:30:00"), shotAt("2024:06:02 01:10:00")}).days[0].date,
            "2024-06-01");
}

// The cull routes in process over a generated shooting folder in the user's home.
class CullRoutesTest : public ::testing::Test {
 protected:
  // The service starts first, then the folder is wiped and written anew, so files left by an
  // earlier case, such as late.jpg, cannot change the counts.
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = Paths::home() + "/Pictures/Shoot";
    QDir(root).removeRecursively();
    // Day one: a burst of three RAW+JPEG pairs, a lone RAW, a single JPEG a minute later.
    for (int i = 0; i < 3; ++i) {
      const QString time = QString("2024:06:01 10:00:0%1").arg(i);
      // The same JPEG bytes go under both names, so the RAW twin carries the same capture time and
      // camera. The widths 300, 301 and 302 tell the frames apart.
      const QByteArray bytes = fixtures::jpeg(300 + i, 200, Exif{time, "ILCE-7M4", "FE 24-70mm F2.8 GM II"});
      ASSERT_TRUE(fixtures::writeFile(path(QString("DSC0%1.JPG").arg(i)), bytes));
      ASSERT_TRUE(fixtures::writeFile(path(QString("DSC0%1.ARW").arg(i)), bytes));
    }
    // One twin is a RAW that really develops.
    QFile::remove(path("DSC00.ARW"));
    // The DNG takes the place of the removed ARW, so DSC00 still has exactly one twin. Its 320x240
    // size differs from the JPEG's 300x200, which shows later whose size a pair reports.
    const QByteArray preview = fixtures::jpeg(160, 120);
    fixtures::writeDng(path("DSC00.DNG").toStdString(), 320, 240, 1, preview.toStdString(), 160, 120);
    // Taken two seconds after the last pair at 10:00:02, so it joins the burst as its fourth photo
    // although it is 4 s from the first frame.
    ASSERT_TRUE(
        fixtures::writeFile(path("DSC09.ARW"), fixtures::jpeg(120, 80, Exif{"2024:06:01 10:00:04", "ILCE-7M4"})));
    // The name holds characters with a meaning of their own in URLs (+, space, & and #), so it
    // reaches the photo route only if the query is encoded properly. The subfolder shows that the
    // folder is read in depth.
    ASSERT_TRUE(fixtures::writeJpeg(path("sub/a+b c&d#.jpg"), 90, 60, Exif{"2024:06:01 10:01:00", "ILCE-7M4"}));
    // Day two: one phone photo; and a file that is no photo.
    ASSERT_TRUE(fixtures::writeJpeg(path("IMG_1.JPG"), 90, 120, Exif{"2024:06:02 07:00:00", "iPhone 15 Pro"}));
    ASSERT_TRUE(fixtures::writeFile(path("notes.txt"), "x"));
  }

  QString path(const QString& relative) const { return root + "/" + relative; }
  HttpReply post(const QString& route, const QJsonObject& body) {
    return await(ServiceHttp::postJson(service.url(route), body, 30s));
  }
  // With a query the URL is rebuilt: the path is stripped from the service's address and
  // endpoint() joins base, route and query again.
  HttpReply get(const QString& route, const ServiceHttp::Query& query = {}) {
    QUrl url = service.url(route);
    if (!query.isEmpty()) url = ServiceHttp::endpoint(QUrl(url.toString(QUrl::RemovePath)), route, query);
    return await(ServiceHttp::get(url, 30s));
  }
  // An empty date takes in the whole folder. The checks are EXPECT because ASSERT can only stand
  // in a function returning void; after a failed reply the caller gets an empty session and has to
  // check its contents before indexing into it.
  CullSession create(const QString& date, std::optional<int> limit = std::nullopt) {
    QJsonObject body{{"folder_path", root}, {"date", date}, {"name", "测试"}};
    if (limit) body["limit"] = *limit;
    const HttpReply reply = post("api/cull/sessions", body);
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    auto session = json::decode<CullSession>(reply.body);
    EXPECT_TRUE(session) << reply.body.left(400).constData();
    return session.value_or(CullSession{});
  }

  // Declared before the service, which takes its path on construction. Members are destroyed in
  // reverse order, so the service is gone before its folder is removed.
  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
};

TEST_F(CullRoutesTest, PreviewShowsTheDays) {
  // The trailing slash must not survive: the reply names the folder without it.
  const HttpReply reply = post("api/cull/preview", {{"folder_path", root + "/"}});
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const auto preview = json::decode<CullPreview>(reply.body);
  ASSERT_TRUE(preview) << reply.body.constData();
  EXPECT_EQ(preview->folderPath, root);
  EXPECT_EQ(preview->folderName, "Shoot");
  EXPECT_EQ(preview->photoCount, 6);  // three pairs, a lone RAW, two single JPEGs
  // The three twins and the lone DSC09.ARW.
  EXPECT_EQ(preview->rawCount, 4);
  ASSERT_EQ(preview->scenes.size(), 2u);
  const CullScene& first = preview->scenes[0];
  EXPECT_EQ(first.date, "2024-06-01");
  EXPECT_EQ(first.photoCount, 5);
  EXPECT_EQ(first.groupCount, 2);  // the burst with the lone RAW, then the minute-later photo
  EXPECT_EQ(first.camera, "ILCE-7M4");
  EXPECT_EQ(first.firstTime, "2024:06:01 10:00:00");
  EXPECT_EQ(first.lastTime, "2024:06:01 10:01:00");
  EXPECT_EQ(preview->scenes[1].date, "2024-06-02");

  const QString empty = Paths::home() + "/Pictures/Empty";
  QDir().mkpath(empty);
  // A folder without photos is no error: the route answers 200 with a JSON null.
  const HttpReply none = post("api/cull/preview", {{"folder_path", empty}});
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body.trimmed(), "null");
}

TEST_F(CullRoutesTest, RefusesWhatDoesNotBelong) {
  const QString outside = TestEnvironment::root() + "/outside";  // beside the home folder
  QDir().mkpath(outside);
  QDir().mkpath(Paths::home() + "/.local/share/Trash/files");
  QFile::link(outside, Paths::home() + "/Pictures/link-out");
  // The statuses tell three kinds of refusal apart: 403 for a place that is off limits, 400 for a
  // malformed request, 404 for a folder that is not there. The path with "/../" would resolve to
  // the shooting folder itself and is still a 400, so the spelling is judged and not just the
  // target.
  const struct {
    QJsonObject body;
    int status;
  } cases[] = {
      {{{"folder_path", "/etc"}}, 403},
      {{{"folder_path", outside}}, 403},
      {{{"folder_path", Paths::home() + "/Pictures/link-out"}}, 403},  // a link does not lead out
      {{{"folder_path", Paths::home() + "/.local/share/Trash"}}, 403},
      {{{"folder_path", root + "/../Shoot"}}, 400},
      {{{"folder_path", "Pictures/Shoot"}}, 400},
      {{{"folder_path", root + "/nothing-here"}}, 404},
      {{{"folder_path", path("IMG_1.JPG")}}, 400},
      {{{"folder_path", 7}}, 400},
      {{}, 400},
  };
  // Preview and session creation must refuse alike, so each body goes to both routes.
  for (const auto& c : cases) {
    const HttpReply reply = post("api/cull/preview", c.body);
    EXPECT_EQ(reply.status, c.status) << QJsonDocument(c.body).toJson().constData();
    EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object().value("detail").isString()) << reply.body.constData();
    EXPECT_EQ(post("api/cull/sessions", c.body).status, c.status);
  }
  EXPECT_EQ(await(ServiceHttp::postEmpty(service.url("api/cull/preview"), 5s)).status, 400);
  EXPECT_EQ(post("api/cull/sessions", {{"folder_path", root}, {"limit", 0}}).status, 400);
  EXPECT_EQ(post("api/cull/sessions", {{"folder_path", root}, {"limit", 2.5}}).status, 400);
  // The date is well formed, but no photo was taken that day, hence 404 and not 400.
  EXPECT_EQ(post("api/cull/sessions", {{"folder_path", root}, {"date", "2020-01-01"}}).status, 404);

  // An index root outside the home folder and the volumes (an older version's) makes nothing
  // there the user's.
  orvane::Indexer(service.db, service.context.dataDir).registerRoot(outside.toStdString(), "custom", "");
  EXPECT_EQ(post("api/cull/preview", {{"folder_path", outside}}).status, 403);
}

TEST_F(CullRoutesTest, SessionPairsRawsGroupsBurstsAndKeepsWhatItRead) {
  const CullSession s = create("2024-06-01");
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]+$").match(s.id).hasMatch()) << s.id.toStdString();
  EXPECT_EQ(s.name, "测试");
  EXPECT_EQ(s.date, "2024-06-01");
  EXPECT_EQ(s.status, "active");
  EXPECT_EQ(s.truncated, 0);
  ASSERT_EQ(s.groups.size(), 2u);
  const CullGroup& burst = s.groups[0];
  ASSERT_EQ(burst.photos.size(), 4u);
  EXPECT_EQ(burst.count, 4);
  // A session counts the photos that have a RAW twin, so the lone RAW is left out here. The
  // preview of the same folder counts it too and arrives at 4.
  EXPECT_EQ(burst.rawCount, 3);
  EXPECT_EQ(burst.index, 1);
  EXPECT_EQ(burst.captureTime, "2024:06:01 10:00:00");
  EXPECT_EQ(burst.title, "10:00:00 · 连拍 4 张");
  const CullPhoto& pair = burst.photos[0];
  EXPECT_EQ(pair.path, path("DSC00.JPG"));
  EXPECT_EQ(pair.rawPath, path("DSC00.DNG"));
  EXPECT_EQ(pair.rawName, "DSC00.DNG");
  EXPECT_EQ(pair.fileExt, "jpg");
  EXPECT_EQ(pair.rawExt, "dng");
  EXPECT_FALSE(pair.isRaw);
  // The JPEG's width, not the 320 of its DNG twin.
  EXPECT_EQ(pair.width, 300);
  EXPECT_EQ(pair.camera, "ILCE-7M4");
  EXPECT_EQ(pair.lens, "FE 24-70mm F2.8 GM II");
  EXPECT_EQ(pair.captureMonth, "2024-06");
  EXPECT_EQ(pair.dir, root);
  EXPECT_EQ(pair.flag, "none");
  const CullPhoto& lone = burst.photos[3];
  EXPECT_EQ(lone.path, path("DSC09.ARW"));
  EXPECT_TRUE(lone.isRaw);
  EXPECT_TRUE(lone.rawPath.isEmpty());
  EXPECT_EQ(s.groups[1].photos[0].path, path("sub/a+b c&d#.jpg"));
  EXPECT_EQ(s.groups[1].title, "10:01:00 · 单张");
  EXPECT_FALSE(burst.bestPath.isEmpty());
  EXPECT_EQ(s.photos.size(), 5u);
  EXPECT_EQ(s.summary.photoCount, 5);
  EXPECT_EQ(s.summary.groupCount, 2);
  EXPECT_EQ(s.summary.rawCount, 3);
  EXPECT_EQ(s.summary.remaining, 5);

  // The limit keeps the first photos in time order and counts the rest.
  const CullSession limited = create("", 3);
  // Of the folder's six photos three are kept and three counted as left out.
  EXPECT_EQ(limited.truncated, 3);
  EXPECT_EQ(limited.summary.photoCount, 3);
  // The three kept photos are all from June 1, yet the date spans both days: it describes what was
  // found, not what the limit kept.
  EXPECT_EQ(limited.date, "2024-06-01 – 2024-06-02");

  // Reading it back gives the same session; files added since do not join it.
  ASSERT_TRUE(fixtures::writeJpeg(path("late.jpg"), 50, 50, Exif{"2024:06:01 10:00:03", "ILCE-7M4"}));
  // late.jpg was taken at 10:00:03, in the middle of the burst, so a session that read the folder
  // again would show five photos in this group.
  const HttpReply loaded = get("api/cull/session/" + s.id);
  ASSERT_EQ(loaded.status, 200);
  const auto again = json::decode<CullSession>(loaded.body);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->groups[0].photos.size(), 4u);
  EXPECT_EQ(again->summary, s.summary);
  EXPECT_EQ(get("api/cull/session/cs_unknown").status, 404);
}

TEST_F(CullRoutesTest, NamelessSessionsAreNamedAfterFolderAndDay) {
  // A name of nothing but spaces counts as no name.
  const HttpReply reply = post("api/cull/sessions", {{"folder_path", root}, {"date", "2024-06-02"}, {"name", "  "}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(json::decode<CullSession>(reply.body)->name, "Shoot · 2024-06-02");
}

TEST_F(CullRoutesTest, PhotoRouteServesOnlyTheSessionsFiles) {
  const CullSession s = create("2024-06-01");
  const QString route = "api/cull/session/" + s.id + "/photo";
  // The path is compared as written: "/../Shoot/DSC00.JPG" leads to a photo of the session and is
  // refused all the same. An empty path is a malformed request, so it gets 400 instead of 403.
  const struct {
    QString path;
    int status;
  } cases[] = {
      {path("sub/a+b c&d#.jpg"), 200},
      {path("DSC00.DNG"), 200},  // a RAW twin is a file of the session too
      {path("IMG_1.JPG"), 403},  // another day
      {"/etc/passwd", 403},
      {root + "/../Shoot/DSC00.JPG", 403},
      {"", 400},
  };
  for (const auto& c : cases) {
    const HttpReply reply = get(route, {{"path", c.path}});
    EXPECT_EQ(reply.status, c.status) << c.path.toStdString();
    // The DNG has to arrive as a JPEG as well, so the route converts a RAW and does not send its
    // raw bytes.
    if (c.status == 200) {
      EXPECT_FALSE(QImage::fromData(reply.body, "JPEG").isNull());
    }
  }
  EXPECT_EQ(get("api/cull/session/nope/photo", {{"path", path("DSC00.JPG")}}).status, 404);
  // A file that belongs to the session but has gone from the disk is a 404, unlike the 403 for
  // files outside it.
  QFile::remove(path("DSC01.JPG"));
  EXPECT_EQ(get(route, {{"path", path("DSC01.JPG")}}).status, 404);
}

TEST_F(CullRoutesTest, OverviewListsSessionsAndIndexFolders) {
  // Suggested folders come from the index, so the folder has to be registered and scanned before
  // the overview is asked for.
  orvane::Indexer indexer(service.db, service.context.dataDir);
  indexer.registerRoot(root.toStdString(), "custom", "");
  indexer.scanRoot(root.toStdString(), nullptr);
  const CullSession older = create("2024-06-02");
  const CullSession s = create("2024-06-01");
  // Written straight to the database so that the order is certain: both sessions are created
  // within moments, and the one backdated to 2000 must come second.
  service.db.write([&](orvane::Connection& db) {
    db.exec("INSERT INTO cull_decisions (session_id, path, flag, rating, color, updated_at) VALUES ('" +
            s.id.toStdString() + "', '" + path("DSC00.JPG").toStdString() + "', 'pick', 3, 'red', 'now')");
    db.exec("UPDATE cull_sessions SET updated_at = '2000-01-01T00:00:00' WHERE id = '" + older.id.toStdString() + "'");
  });

  const HttpReply reply = get("api/cull/overview");
  ASSERT_EQ(reply.status, 200);
  const auto overview = json::decode<CullOverview>(reply.body);
  ASSERT_TRUE(overview) << reply.body.constData();
  ASSERT_EQ(overview->sessions.size(), 2u);
  const CullSessionSummary& top = overview->sessions[0];
  EXPECT_EQ(top.id, s.id);  // the most recently changed first
  EXPECT_EQ(top.photoCount, 5);
  EXPECT_EQ(top.rawCount, 3);
  EXPECT_EQ(top.groupCount, 2);
  EXPECT_EQ(top.reviewed, 1);
  EXPECT_EQ(top.picked, 1);
  EXPECT_TRUE(top.coverPath);
  ASSERT_GE(overview->suggestedFolders.size(), 2u);
  const CullFolderSuggestion& newest = overview->suggestedFolders[0];
  EXPECT_EQ(newest.folderPath, root);  // holds the phone photo of June 2
  EXPECT_EQ(newest.name, "Shoot");
  // Unlike a session, a suggestion covers one folder without its subfolders: the photo in sub
  // counts for the second suggestion.
  EXPECT_EQ(newest.count, 5);  // stacks: three pairs, the lone RAW, the phone photo
  EXPECT_EQ(newest.rawCount, 4);
  EXPECT_EQ(newest.latest, "2024:06:02 07:00:00");
  EXPECT_EQ(overview->suggestedFolders[1].folderPath, root + "/sub");

  // Deleting takes the session's data only.
  const QString id = s.id;
  const HttpReply deleted = await(ServiceHttp::deleteResource(service.url("api/cull/session/" + id), 10s));
  ASSERT_EQ(deleted.status, 200);
  const auto body = json::decode<QMap<QString, QString>>(deleted.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("status"), "deleted");
  EXPECT_TRUE(QFile::exists(path("DSC00.JPG")));
  EXPECT_EQ(get("api/cull/session/" + id).status, 404);
  EXPECT_EQ(await(ServiceHttp::deleteResource(service.url("api/cull/session/" + id), 10s)).status, 404);
  // Counts the rows of all sessions. The one decision inserted above belonged to the deleted
  // session, so nothing may be left.
  auto left = service.db.reader().prepare("SELECT count(*) FROM cull_decisions");
  left.step();
  EXPECT_EQ(left.int64(0), 0);
}

TEST_F(CullRoutesTest, SessionFromTheIndexMatchesAFreshRead) {
  const CullSession fresh = create("2024-06-01");
  orvane::Indexer indexer(service.db, service.context.dataDir);
  indexer.registerRoot(root.toStdString(), "custom", "");
  indexer.scanRoot(root.toStdString(), nullptr);
  // The same request as before, but now the index knows the files. Paths, times, sizes and cameras
  // have to match the read made before the scan.
  const CullSession indexed = create("2024-06-01");
  // Must stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(indexed.photos.size(), fresh.photos.size());
  for (size_t i = 0; i < fresh.photos.size(); ++i) {
    EXPECT_EQ(indexed.photos[i].path, fresh.photos[i].path);
    EXPECT_EQ(indexed.photos[i].captureTime, fresh.photos[i].captureTime);
    EXPECT_EQ(indexed.photos[i].width, fresh.photos[i].width);
    EXPECT_EQ(indexed.photos[i].camera, fresh.photos[i].camera);
  }
}

}  // namespace
