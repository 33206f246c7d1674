/*
 * Drives a running core service over HTTP and checks what its gallery, search and progress routes
 * answer. The fixture builds a small photo library on disk, a test asks the service to scan it and
 * polls until the scan is idle, and the replies are then decoded and compared with values worked
 * out from the files written. Changes to the index go straight into the service's SQLite file
 * together with a raised revision, so the tests can tell whether the next reply follows them. A
 * test that reads pages must start a scan and wait for it first, because the fixture only writes
 * files and leaves the index empty.
 */
#include "index/Database.h"
#include "index/Revision.h"

#include "core/GalleryLite.h"
#include "core/Json.h"
#include "core/ServiceHttp.h"
#include "gallery/GalleryPage.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <utime.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// A real service scans a generated library; the replies are read with the client's own records.
class GalleryRoutesTest : public ::testing::Test {
 protected:
  // Builds seven files that form five stacks: a.jpg, the JPG and CR2 pair IMG_1, the JPG and MOV
  // pair IMG_2, mmexport1.jpg and shot.jpg. The counts, facets and orders expected in the tests
  // below are derived from this set, so adding a file here changes nearly all of them.
  void SetUp() override {
    // Each test starts from an empty index.
    QDir(service.dataDir()).removeRecursively();
    // The data directory is cleared before the start, so the service opens no index from an
    // earlier test. A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    root = tmp.path() + "/Library";
    // One JPEG is written under both names, so the CR2 has the same capture time and camera as the
    // JPG. Its content is no real RAW; only the name sets the two apart.
    const QByteArray twin = fixtures::jpeg(120, 80, Exif{"2023:05:05 09:00:00", "EOS R5", "RF24-70mm F2.8 L IS USM"});
    ASSERT_TRUE(fixtures::writeJpeg(path("Trip/a.jpg"), 300, 200,
                                    Exif{"2024:06:01 08:30:15", "ILCE-7M4", std::nullopt, 35.6586, 139.7454}));
    ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.JPG"), twin));
    ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.CR2"), twin));
    ASSERT_TRUE(fixtures::writeJpeg(path("Phone/IMG_2.JPG"), 90, 120, Exif{"2023:07:07 07:07:07", "iPhone 15 Pro"}));
    ASSERT_TRUE(fixtures::writeVideo(path("Phone/IMG_2.MOV"), 2.0));
    ASSERT_TRUE(fixtures::writeJpeg(path("WeChat/mmexport1.jpg"), 50, 50));
    ASSERT_TRUE(fixtures::writeJpeg(path("Screenshots/shot.jpg"), 50, 100));
    // Files without EXIF sit on the timeline by their mtime.
    setMtime(path("WeChat/mmexport1.jpg"), QDateTime(QDate(2021, 3, 1), QTime(12, 0)));
    setMtime(path("Screenshots/shot.jpg"), QDateTime(QDate(2021, 1, 1), QTime(12, 0)));
  }

  // Turns a path inside the library into an absolute one. It depends on root, which SetUp fills in
  // after the service has started.
  QString path(const QString& relative) const { return root + "/" + relative; }
  // Sets access and modification time alike, in whole seconds. The assertion needs a void
  // function, and its failure leaves only this helper, not the calling test.
  static void setMtime(const QString& file, const QDateTime& when) {
    const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(file.toUtf8().constData(), &times), 0);
  }
  // Reads sizes from disk rather than from the generator, so totals are checked against the real
  // files. QFileInfo gives 0 for a missing file, which would lower the sum without an error.
  static qint64 sizeOf(std::initializer_list<QString> files) {
    qint64 total = 0;
    for (const auto& f : files) total += QFileInfo(f).size();
    return total;
  }

  // Only asks for the scan; the 200 does not mean that files are indexed. Callers poll scanIdle
  // before they read a page.
  HttpReply startScan(const QString& folder) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/scan/start"),
                                       QJsonObject{{"scan_mode", "custom"},
                                                   {"folder_path", folder},
                                                   {"include_caches", false},
                                                   {"include_disk_images", false}},
                                       12s));
  }
  // Sends the query exactly as given and returns the raw reply, for tests that need the status,
  // the bytes or another record type than GalleryPage.
  HttpReply gallery(const ServiceHttp::Query& query) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery", query), 8s));
  }
  // Gives nullopt both for a status other than 200 and for a body that does not decode, so
  // ASSERT_TRUE on the result covers the two.
  std::optional<GalleryPage> page(int limit, int offset, bool onlineOnly = true) {
    const HttpReply reply = gallery({{"limit", QString::number(limit)},
                                     {"offset", QString::number(offset)},
                                     {"online_only", onlineOnly ? "1" : "0"}});
    if (reply.status != 200) return std::nullopt;
    return json::decode<GalleryPage>(reply.body);
  }
  // Adds limit 120 and online_only to the caller's query, which is taken by value so that the
  // caller's copy stays as it was. The libraries here have at most nine stacks, so one such page
  // holds the whole result and its length can be compared with totalStacks.
  std::optional<GalleryPage> request(const QString& endpoint, ServiceHttp::Query query) {
    query << std::pair<QString, QString>{"limit", "120"} << std::pair<QString, QString>{"online_only", "1"};
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), endpoint, query), 8s));
    if (reply.status != 200) return std::nullopt;
    return json::decode<GalleryPage>(reply.body);
  }
  // Keeps the order of the reply, so comparing the list checks the sort as well as the content. A
  // stack shows up once under its display photo: IMG_1.JPG appears, its CR2 does not.
  static QStringList names(const GalleryPage& p) {
    QStringList list;
    for (const auto& s : p.stacks) list << QFileInfo(s.displayPhoto.filePath).fileName();
    return list;
  }
  // Changes the index behind the service's back, as a scan would: in one write that raises
  // the revision.
  void editIndex(const std::function<void(orvane::Connection&)>& change) {
    // This Database belongs to the test process and closes when the helper returns. It works on
    // the file directly, so the helper can be used while the service runs and while it is stopped.
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      change(c);
      orvane::Revision::bump(c, {"gallery"});
    });
  }
  // A failed request counts as not idle, so polling goes on until the caller's timeout. In a 200
  // reply, a missing scanning field reads as false and therefore as idle.
  bool scanIdle() {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery/progress"), 3s));
    return reply.status == 200 && !QJsonDocument::fromJson(reply.body).object().value("scanning").toBool();
  }

  CoreServiceProcess service;
  QTemporaryDir tmp;
  QString root;
};

// Checks the totals and facets of the whole library, the root the scan registered, and how the
// totals change once a file goes offline.
TEST_F(GalleryRoutesTest, ScanThenStatisticsShowTheTrueTotals) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));

  // Asks for a single stack on purpose: the totals must cover the library, not the page that was
  // requested.
  const HttpReply reply = gallery({{"limit", "1"}, {"online_only", "1"}});
  ASSERT_EQ(reply.status, 200);
  const auto stats = json::decode<GalleryLite>(reply.body);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->totalFiles, 7);
  EXPECT_EQ(stats->libraryTotalStacks, 5);  // twins and the live pair are one item each
  // All seven files count here, the CR2 and the MOV included, although they are not stacks of
  // their own.
  const qint64 bytes = sizeOf({path("Trip/a.jpg"), path("Trip/IMG_1.JPG"), path("Trip/IMG_1.CR2"),
                               path("Phone/IMG_2.JPG"), path("Phone/IMG_2.MOV"), path("WeChat/mmexport1.jpg"),
                               path("Screenshots/shot.jpg")});
  EXPECT_NEAR(stats->totalSizeMb.value_or(0), bytes / 1048576.0, 1e-9);
  // Pending work is counted per stack: five, not seven.
  EXPECT_EQ(stats->aiPending, 5);
  ASSERT_TRUE(stats->facets);
  // The three stacks with a camera model fall under the camera source, the other two under one
  // source each, which adds up to the five stacks. Comparing whole maps also catches an unexpected
  // extra key.
  EXPECT_EQ(stats->facets->sources, (QMap<QString, qint64>{{"相机", 3}, {"微信", 1}, {"截图", 1}}));
  EXPECT_EQ(stats->facets->categories, (QMap<QString, qint64>{{"未分类", 5}}));

  const auto full = page(120, 0);
  ASSERT_TRUE(full);
  ASSERT_TRUE(full->facets);
  // These add up to three, not five: the WeChat picture and the screenshot name no camera and get
  // no entry, not even an empty one.
  EXPECT_EQ(full->facets->cameras, (QMap<QString, qint64>{{"ILCE-7M4", 1}, {"EOS R5", 1}, {"iPhone 15 Pro", 1}}));
  // The two stacks of 2021 have no EXIF date; their year and month come from the modification
  // times set in SetUp.
  EXPECT_EQ(full->facets->years, (QMap<QString, qint64>{{"2024", 1}, {"2023", 2}, {"2021", 2}}));
  EXPECT_EQ(full->facets->months,
            (QMap<QString, qint64>{{"2024-06", 1}, {"2023-07", 1}, {"2023-05", 1}, {"2021-03", 1}, {"2021-01", 1}}));
  EXPECT_EQ(full->facets->volumes, (QMap<QString, qint64>{{"本机", 5}}));

  // The folder is now a root of the service.
  orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
  // The mode is the scan_mode that startScan sent, and the label is the last part of the scanned
  // path.
  auto roots = db.reader().prepare("SELECT root_path, mode, label FROM roots");
  ASSERT_TRUE(roots.step());
  EXPECT_EQ(roots.text(0), root.toStdString());
  EXPECT_EQ(roots.text(1), "custom");
  EXPECT_EQ(roots.text(2), "Library");

  // Offline files leave the online totals but stay in the library.
  editIndex([&](orvane::Connection& c) {
    // Files and stacks each have an online flag, and this edit clears both for the same picture.
    // One file and one stack go, so 7 files become 6 and 5 stacks become 4.
    c.prepare("UPDATE files SET online = 0 WHERE dir = ?").bind(1, path("WeChat").toStdString()).run();
    c.prepare("UPDATE stacks SET online = 0 WHERE display_path = ?")
        .bind(1, path("WeChat/mmexport1.jpg").toStdString())
        .run();
  });
  const auto online = json::decode<GalleryLite>(gallery({{"limit", "1"}, {"online_only", "1"}}).body);
  ASSERT_TRUE(online);
  EXPECT_EQ(online->totalFiles, 6);
  EXPECT_EQ(online->libraryTotalStacks, 4);
  // Without online_only the offline stack is counted again.
  EXPECT_EQ(page(1, 0, false)->libraryTotalStacks, 5);
}

// Reads the library in small pages to check the order, then in one page to check the fields of a
// located photo, a live photo and a RAW pair.
TEST_F(GalleryRoutesTest, PagesAreStableNewestFirstAndCarryTheStackRecords) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));

  QStringList order;
  // Offsets 0, 2 and 4 with a limit of 2 give two, two and one stacks. The total must be 5 on each
  // page, the short last one too.
  for (int offset = 0; offset < 6; offset += 2) {
    const auto p = page(2, offset);
    ASSERT_TRUE(p) << offset;
    EXPECT_EQ(p->totalStacks, 5);
    for (const auto& s : p->stacks) order << QFileInfo(s.displayPhoto.filePath).fileName();
  }
  EXPECT_EQ(order, (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));

  const auto all = page(120, 0);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->stacks.size(), 5u);
  const GalleryStack& located = all->stacks[0];
  // The capture time keeps the EXIF spelling with colons, while the month derived from it is
  // written with a dash.
  EXPECT_EQ(located.displayPhoto.captureTime, "2024:06:01 08:30:15");
  EXPECT_EQ(located.displayPhoto.captureMonth, "2024-06");
  EXPECT_EQ(located.displayPhoto.width, 300);
  EXPECT_EQ(located.displayPhoto.height, 200);
  // EXIF holds coordinates as fractions, so they are compared with a tolerance; 1e-4 of a degree
  // is about eleven metres of latitude.
  EXPECT_NEAR(located.displayPhoto.latitude.value_or(0), 35.6586, 1e-4);
  EXPECT_NEAR(located.displayPhoto.longitude.value_or(0), 139.7454, 1e-4);
  // The source root is the folder that was scanned, not the Trip folder that holds the file.
  EXPECT_EQ(located.displayPhoto.sourceRoot, root);
  EXPECT_EQ(located.displayPhoto.mediaType, "photo");
  EXPECT_FALSE(located.hasRaw);
  EXPECT_EQ(located.isLivePhoto, false);

  // The still is the display photo, and the video of the same name is reached through it: the
  // stack and the photo both have its path, and its size must match the file on disk.
  const GalleryStack& live = all->stacks[1];
  EXPECT_EQ(live.isLivePhoto, true);
  EXPECT_EQ(live.livePhotoVideoPath, path("Phone/IMG_2.MOV"));
  EXPECT_EQ(live.livePhotoVideoBytes, QFileInfo(path("Phone/IMG_2.MOV")).size());
  EXPECT_EQ(live.displayPhoto.livePhotoPairPath, path("Phone/IMG_2.MOV"));

  // The JPG is shown and the CR2 hangs behind it as rawInfo, so the display photo itself is not
  // RAW. The extension is reported in lower case while the file name keeps its own spelling.
  const GalleryStack& twin = all->stacks[2];
  EXPECT_TRUE(twin.hasRaw);
  ASSERT_TRUE(twin.rawInfo);
  EXPECT_EQ(twin.rawInfo->filePath, path("Trip/IMG_1.CR2"));
  EXPECT_EQ(twin.rawInfo->fileName, "IMG_1.CR2");
  EXPECT_EQ(twin.rawInfo->fileExt, "cr2");
  EXPECT_EQ(twin.displayPhoto.isRaw, 0);
  EXPECT_EQ(twin.displayPhoto.lensModel, "RF24-70mm F2.8 L IS USM");
  EXPECT_EQ(twin.camera, "EOS R5");
  EXPECT_EQ(twin.category, "未分类");
  EXPECT_EQ(twin.source, "相机");

  EXPECT_EQ(all->stacks[3].source, "微信");
  // The modification time places this picture on the timeline but is not passed off as a capture
  // time, which stays absent.
  EXPECT_FALSE(all->stacks[3].displayPhoto.captureTime);
}

// A burst of eight frames 0.15 s apart spans two seconds: the library shows them newest first
// by their fractions of a second, not by name within a second. A camera's video, which names
// no camera, is the camera's by its folder.
TEST_F(GalleryRoutesTest, BurstFramesFollowTheirFractionsOfASecond) {
  // The folder lies beside the Library that SetUp wrote, and only it is scanned, so the eight
  // frames and the video are the whole gallery.
  const QString burst = tmp.path() + "/Burst/DCIM/100CANON";
  for (int i = 0; i < 8; ++i) {
    // Frame 6 is at 900 ms, second 10 with fraction 900; frame 7 is at 1050 ms, second 11 with
    // fraction 050. The fraction is padded to three digits because it is read as decimals: a bare
    // 50 would mean half a second.
    const int ms = 150 * i;
    const QString time = QString("2024:10:02 18:00:%1").arg(10 + ms / 1000, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(fixtures::writeJpeg(burst + QString("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 60, 40,
                                    Exif{.dateTimeOriginal = time,
                                         .model = "EOS R5",
                                         .subSecTimeOriginal = QString("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'))}));
  }
  ASSERT_TRUE(fixtures::writeVideo(burst + "/MVI_0001.MP4", 1.0));
  ASSERT_EQ(startScan(tmp.path() + "/Burst").status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));

  const auto all = page(120, 0);
  ASSERT_TRUE(all);
  QStringList frames = names(*all);
  // The test gives the video no time of its own, so its place in the order is not checked.
  frames.removeAll("MVI_0001.MP4");
  // Frames 0 to 6 share second 10. If the fractions were ignored, the tie would fall to the path
  // and IMG_0000 would come first among them.
  EXPECT_EQ(frames, (QStringList{"IMG_0007.JPG", "IMG_0006.JPG", "IMG_0005.JPG", "IMG_0004.JPG", "IMG_0003.JPG",
                                 "IMG_0002.JPG", "IMG_0001.JPG", "IMG_0000.JPG"}));
  for (const GalleryStack& s : all->stacks) {
    if (s.displayPhoto.fileName == "MVI_0001.MP4") {
      EXPECT_EQ(s.source, "相机");
    }
  }
}

TEST_F(GalleryRoutesTest, PagesAtAnyDepthFollowTheIndexAsItChanges) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));
  // Collects the names from consecutive pages up to offset 12, which lies beyond the end of the
  // library, so the empty pages after the last stack are requested too. Each round copies the
  // filter afresh, or the offsets would pile up in one query.
  auto walk = [&](int limit, const ServiceHttp::Query& filter = {}) {
    QStringList order;
    for (int offset = 0; offset < 12; offset += limit) {
      ServiceHttp::Query query = filter;
      query << std::pair<QString, QString>{"offset", QString::number(offset)};
      const HttpReply reply = gallery(query << std::pair<QString, QString>{"limit", QString::number(limit)}
                                            << std::pair<QString, QString>{"online_only", "1"});
      const auto p = json::decode<GalleryPage>(reply.body);
      // The marker makes the comparison in the caller fail visibly instead of passing for an empty
      // page.
      if (!p) return QStringList{"<no page>"};
      order << names(*p);
    }
    return order;
  };
  EXPECT_EQ(walk(1), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_EQ(walk(2, {{"source", "相机"}}), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG"}));
  // Past the end: no stacks, the true total.
  const auto beyond = page(2, 40);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->stacks.empty());
  EXPECT_EQ(beyond->totalStacks, 5);

  // A change of the index is seen by the very next page, at every depth and filter.
  editIndex([&](orvane::Connection& c) {
    // This takes the still and the video offline together, so one stack disappears. The second
    // statement moves the WeChat picture to the camera source, which must change the filtered walk
    // and leave the unfiltered one alone.
    c.prepare("UPDATE files SET online = 0 WHERE dir = ?").bind(1, path("Phone").toStdString()).run();
    c.prepare("UPDATE files SET source = '相机' WHERE name = 'mmexport1.jpg'").run();
  });
  EXPECT_EQ(walk(2), (QStringList{"a.jpg", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_EQ(walk(1, {{"source", "相机"}}), (QStringList{"a.jpg", "IMG_1.JPG", "mmexport1.jpg"}));
  // Offset 3 is the last of the four stacks that remain; the total falls from 5 to 4.
  EXPECT_EQ(page(1, 3)->totalStacks, 4);
}

// What a stop keeps of the catalogue serves the next start the same pages, counts and facets,
// and a change made while the service was stopped is seen by the first page after it.
TEST_F(GalleryRoutesTest, ARestartServesTheSamePagesAndWhatChangedWhileStopped) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));
  // Three different views: the full page with its facets, a page from the middle without
  // online_only, and a filter combined with the photographs-only switch. The bodies are compared
  // as bytes, so any difference in a count, a facet or the order shows.
  const auto replies = [&] {
    QList<QByteArray> bodies;
    for (const ServiceHttp::Query& query : {ServiceHttp::Query{{"limit", "120"}, {"online_only", "1"}},
                                            ServiceHttp::Query{{"limit", "2"}, {"offset", "1"}},
                                            ServiceHttp::Query{{"source", "相机"}, {"photography_only", "1"}}}) {
      const HttpReply reply = gallery(query);
      bodies << (reply.status == 200 ? reply.body : QByteArray("<no page>"));
    }
    return bodies;
  };
  const QList<QByteArray> before = replies();
  service.stop();
  // The kept catalogue must be on disk once stop returns, or the next start would have nothing to
  // take up.
  EXPECT_TRUE(QFileInfo::exists(service.dataDir() + "/gallery-catalogue"));
  // Started without clearing the data directory as SetUp does, so the index and the kept catalogue
  // are still there.
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  EXPECT_EQ(replies(), before);

  service.stop();
  // The edit raises the revision while no service is running, so the catalogue kept at the stop no
  // longer fits the index.
  editIndex([&](orvane::Connection& c) {
    c.prepare("UPDATE files SET online = 0 WHERE dir = ?").bind(1, path("Phone").toStdString()).run();
  });
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const auto after = page(120, 0);
  ASSERT_TRUE(after);
  EXPECT_EQ(names(*after), (QStringList{"a.jpg", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_EQ(after->totalStacks, 4);
}

TEST_F(GalleryRoutesTest, FiltersSwitchesAndSearchNarrowThePage) {
  // Two shots of one second: the tie is broken by path.
  ASSERT_TRUE(fixtures::writeJpeg(path("Trip/tie_b.jpg"), 40, 30, Exif{"2022:01:01 10:00:00", "ILCE-7M4"}));
  // Written after tie_b, so a result in the order of writing would not match the expected one.
  // With these two the library has seven stacks and nine files.
  ASSERT_TRUE(fixtures::writeJpeg(path("Trip/tie_a.jpg"), 40, 30, Exif{"2022:01:01 10:00:00", "ILCE-7M4"}));
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));
  editIndex([&](orvane::Connection& c) {
    // From here on tie_b is hidden by the photographs-only switch while tie_a, taken in the same
    // second, is not.
    c.prepare("UPDATE files SET semantic_category = '文档与截屏' WHERE name = 'tie_b.jpg'").run();
  });

  // The word ALL stands for no filter in each of these dimensions, so the whole library must come
  // back.
  const auto all = request("api/gallery", {{"category", "ALL"}, {"camera", "ALL"}, {"source", "ALL"},
                                           {"year", "ALL"}, {"month", "ALL"}});
  ASSERT_TRUE(all);
  EXPECT_EQ(names(*all), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "tie_a.jpg", "tie_b.jpg",
                                      "mmexport1.jpg", "shot.jpg"}));
  EXPECT_EQ(all->totalStacks, 7);
  EXPECT_EQ(all->photographyHiddenStacks, 2);  // the screenshot by source, tie_b by category

  // Every facet key, sent back as its filter, yields exactly the stacks it counted.
  ASSERT_TRUE(all->facets);
  // The names are the query keys and the maps are the counts of the unfiltered page, so each count
  // is checked by a separate filtered request.
  const std::pair<QString, std::optional<GalleryFacetsFull::Counts>> dimensions[] = {
      {"category", all->facets->categories}, {"camera", all->facets->cameras}, {"source", all->facets->sources},
      {"year", all->facets->years},          {"month", all->facets->months}};
  for (const auto& [key, counts] : dimensions) {
    ASSERT_TRUE(counts && !counts->isEmpty()) << key.toStdString();
    for (auto it = counts->begin(); it != counts->end(); ++it) {
      const auto p = request("api/gallery", {{key, it.key()}});
      ASSERT_TRUE(p) << key.toStdString();
      EXPECT_EQ(p->totalStacks, it.value()) << key.toStdString() << " " << it.key().toStdString();
      EXPECT_EQ(static_cast<qint64>(p->stacks.size()), it.value()) << it.key().toStdString();
    }
  }

  // One row is a request with the names it must show, in order. The hidden number counts the
  // stacks matching the rest of the query that the photographs-only switch hides, whether or not
  // it is on: year 2022 shows both ties and reports 1, while the screenshot source with the switch
  // on shows none and also reports 1.
  const struct {
    const char* endpoint;
    ServiceHttp::Query query;
    QStringList expected;
    qint64 hidden;
  } cases[] = {
      {"api/gallery", {{"year", "2023"}, {"camera", "iPhone 15 Pro"}}, {"IMG_2.JPG"}, 0},
      {"api/gallery", {{"year", "2022"}}, {"tie_a.jpg", "tie_b.jpg"}, 1},
      {"api/gallery", {{"camera", "Model_X1"}}, {}, 0},
      {"api/gallery", {{"raw_only", "1"}}, {"IMG_1.JPG"}, 0},
      {"api/gallery", {{"photography_only", "1"}}, {"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "tie_a.jpg", "mmexport1.jpg"}, 2},
      {"api/gallery", {{"source", "截图"}, {"photography_only", "1"}}, {}, 1},
      // Search: camera, lens, folder, dates in both spellings, every word must match.
      {"api/search", {{"q", "eos"}}, {"IMG_1.JPG"}, 0},
      {"api/search", {{"q", "RF24-70"}}, {"IMG_1.JPG"}, 0},
      {"api/search", {{"q", "wechat"}}, {"mmexport1.jpg"}, 0},
      {"api/search", {{"q", "2023-07"}}, {"IMG_2.JPG"}, 0},
      {"api/search", {{"q", "2024-06-01"}}, {"a.jpg"}, 0},
      {"api/search", {{"q", " iphone  15 "}}, {"IMG_2.JPG"}, 0},
      {"api/search", {{"q", "iphone eos"}}, {}, 0},
      {"api/search", {{"q", "文档与截屏"}}, {"tie_b.jpg"}, 1},
      {"api/search", {{"q", "tie"}, {"photography_only", "1"}}, {"tie_a.jpg"}, 1},
      // Search words are text, not patterns.
      {"api/search", {{"q", "%"}}, {}, 0},
      {"api/search", {{"q", "tie_"}}, {"tie_a.jpg", "tie_b.jpg"}, 1},
  };
  for (const auto& c : cases) {
    const auto p = request(c.endpoint, c.query);
    ASSERT_TRUE(p) << c.query.front().second.toStdString();
    EXPECT_EQ(names(*p), c.expected) << c.query.front().second.toStdString();
    EXPECT_EQ(p->totalStacks, c.expected.size()) << c.query.front().second.toStdString();
    EXPECT_EQ(p->photographyHiddenStacks, c.hidden) << c.query.front().second.toStdString();
    // The library total ignores filter, search and switch.
    EXPECT_EQ(p->libraryTotalStacks, 7);
  }

  // "摄影作品" counts the switches' view, whatever the filter: its stacks and every file in them
  // (the RAW twin and the live video too); without a switch that is the library.
  const auto photography = request("api/gallery", {{"photography_only", "1"}, {"year", "2022"}});
  ASSERT_TRUE(photography);
  // Seven stacks less the two hidden ones are 5, and nine files less those two are 7. The year
  // 2022 in the query must not lower either number.
  EXPECT_EQ(photography->viewTotalStacks, 5);
  EXPECT_EQ(photography->viewTotalFiles, 7);
  EXPECT_EQ(all->viewTotalStacks, 7);
  EXPECT_EQ(all->viewTotalFiles, all->libraryTotalFiles);
  EXPECT_EQ(all->viewTotalFiles, 9);

  // Pages of one stack each add up to the whole ordered list.
  QStringList paged;
  // Five offsets yield a stack and the last three lie past the end, so an extra or repeated stack
  // would lengthen the list.
  for (int offset = 0; offset < 8; ++offset) {
    const HttpReply reply = gallery({{"photography_only", "1"}, {"limit", "1"}, {"offset", QString::number(offset)},
                                     {"online_only", "1"}});
    const auto p = json::decode<GalleryPage>(reply.body);
    ASSERT_TRUE(p);
    paged << names(*p);
  }
  EXPECT_EQ(paged, (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "tie_a.jpg", "mmexport1.jpg"}));

  // Facets follow the index as soon as its revision moves.
  editIndex([&](orvane::Connection& c) {
    // Unclassified stacks were six, since tie_b had already been moved; this edit makes them five,
    // and the three counts still add up to seven.
    c.prepare("UPDATE files SET semantic_category = '夜景与微光' WHERE name = 'a.jpg'").run();
  });
  const auto after = request("api/gallery", {});
  ASSERT_TRUE(after && after->facets && after->facets->categories);
  EXPECT_EQ(*after->facets->categories,
            (QMap<QString, qint64>{{"未分类", 5}, {"文档与截屏", 1}, {"夜景与微光", 1}}));
}

// No scan is started, so the files on disk are not indexed. The service must still answer 200 with
// zeros rather than an error, as page returns nothing for other statuses.
TEST_F(GalleryRoutesTest, EmptyIndexAnswersZeroTotals) {
  const auto p = page(1, 0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->stacks.empty());
  EXPECT_EQ(p->totalStacks, 0);
  EXPECT_EQ(p->totalFiles, 0);
  EXPECT_EQ(p->totalSizeMb, 0.0);
}

}  // namespace
