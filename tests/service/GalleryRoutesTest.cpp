/*
 * Runs a real service over a small generated library and checks the JSON of its gallery route
 * through the client's own GalleryLite and GalleryPage records. SetUp clears the service's data,
 * starts it and writes the files; a test then posts a scan, polls the progress route until it is
 * idle, and only then reads totals, facets and pages. One test also opens the service's SQLite
 * index directly, to look at the stored root and to mark files offline.
 */
#include "Database.h"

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

#include <utime.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// A real service scans a generated library; the replies are read with the client's own records.
class GalleryRoutesTest : public ::testing::Test {
 protected:
  // Seven files make five stacks: a located photo, a JPG with its CR2, a photo with its MOV, and
  // two pictures without EXIF. The data folder is emptied before start(), because a running
  // service would already hold the old index.
  void SetUp() override {
    // Each test starts from an empty index.
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    root = tmp.path() + "/Library";
    // The same bytes are written as IMG_1.JPG and IMG_1.CR2, so both carry one capture time and
    // camera, and only the extension tells the raw file from the other.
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
    // Noon keeps the file inside its month: midnight on 1 January, read in a zone further west,
    // would fall into December 2020.
    setMtime(path("Screenshots/shot.jpg"), QDateTime(QDate(2021, 1, 1), QTime(12, 0)));
  }

  QString path(const QString& relative) const { return root + "/" + relative; }
  // utime() takes whole seconds and sets access and modification time together. A failed assertion
  // returns from this helper only, not from the calling test.
  static void setMtime(const QString& file, const QDateTime& when) {
    const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(file.toUtf8().constData(), &times), 0);
  }
  // Sizes are read from disk when called, as the encoder decides how long each fixture gets.
  // QFileInfo gives 0 for a missing file, which would show as a wrong sum.
  static qint64 sizeOf(std::initializer_list<QString> files) {
    qint64 total = 0;
    for (const auto& f : files) total += QFileInfo(f).size();
    return total;
  }

  // The reply only says that the scan was accepted. Callers wait on scanIdle() before they read
  // the index.
  HttpReply startScan(const QString& folder) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/scan/start"),
                                       QJsonObject{{"scan_mode", "custom"},
                                                   {"folder_path", folder},
                                                   {"include_caches", false},
                                                   {"include_disk_images", false}},
                                       12s));
  }
  HttpReply gallery(const ServiceHttp::Query& query) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery", query), 8s));
  }
  // Gives nullopt both for a status other than 200 and for a body that does not decode, so a test
  // needs one ASSERT_TRUE to cover either.
  std::optional<GalleryPage> page(int limit, int offset, bool onlineOnly = true) {
    const HttpReply reply = gallery({{"limit", QString::number(limit)},
                                     {"offset", QString::number(offset)},
                                     {"online_only", onlineOnly ? "1" : "0"}});
    if (reply.status != 200) return std::nullopt;
    return json::decode<GalleryPage>(reply.body);
  }
  // A failed poll counts as still busy, so runUntil asks again instead of letting the test read a
  // half-filled index.
  bool scanIdle() {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery/progress"), 3s));
    return reply.status == 200 && !QJsonDocument::fromJson(reply.body).object().value("scanning").toBool();
  }

  CoreServiceProcess service;
  QTemporaryDir tmp;
  QString root;
};

TEST_F(GalleryRoutesTest, ScanThenStatisticsShowTheTrueTotals) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));

  // The limit of 1 shows that the totals describe the library and not the returned page.
  const HttpReply reply = gallery({{"limit", "1"}, {"online_only", "1"}});
  ASSERT_EQ(reply.status, 200);
  const auto stats = json::decode<GalleryLite>(reply.body);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->totalFiles, 7);
  EXPECT_EQ(stats->libraryTotalStacks, 5);  // twins and the live pair are one item each
  const qint64 bytes = sizeOf({path("Trip/a.jpg"), path("Trip/IMG_1.JPG"), path("Trip/IMG_1.CR2"),
                               path("Phone/IMG_2.JPG"), path("Phone/IMG_2.MOV"), path("WeChat/mmexport1.jpg"),
                               path("Screenshots/shot.jpg")});
  // The sum takes in the CR2 and the MOV as well as the five display photos, in units of 1048576
  // bytes.
  EXPECT_NEAR(stats->totalSizeMb.value_or(0), bytes / 1048576.0, 1e-9);
  EXPECT_EQ(stats->aiPending, 5);
  ASSERT_TRUE(stats->facets);
  // Facets count stacks, not files: the three camera items are a.jpg, the IMG_1 pair and the IMG_2
  // pair.
  EXPECT_EQ(stats->facets->sources, (QMap<QString, qint64>{{"相机", 3}, {"微信", 1}, {"截图", 1}}));
  EXPECT_EQ(stats->facets->categories, (QMap<QString, qint64>{{"未分类", 5}}));

  const auto full = page(120, 0);
  ASSERT_TRUE(full);
  ASSERT_TRUE(full->facets);
  // These add up to three, not five: the two pictures without EXIF have no camera model and add no
  // entry of their own.
  EXPECT_EQ(full->facets->cameras, (QMap<QString, qint64>{{"ILCE-7M4", 1}, {"EOS R5", 1}, {"iPhone 15 Pro", 1}}));
  // Both 2021 items come from the modification times set in SetUp; the other three years come from
  // EXIF.
  EXPECT_EQ(full->facets->years, (QMap<QString, qint64>{{"2024", 1}, {"2023", 2}, {"2021", 2}}));
  EXPECT_EQ(full->facets->months,
            (QMap<QString, qint64>{{"2024-06", 1}, {"2023-07", 1}, {"2023-05", 1}, {"2021-03", 1}, {"2021-01", 1}}));
  EXPECT_EQ(full->facets->volumes, (QMap<QString, qint64>{{"本机", 5}}));

  // The folder is now a root of the service.
  orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
  // The label is the last part of the root path, here "Library".
  auto roots = db.reader().prepare("SELECT root_path, mode, label FROM roots");
  ASSERT_TRUE(roots.step());
  EXPECT_EQ(roots.text(0), root.toStdString());
  EXPECT_EQ(roots.text(1), "custom");
  EXPECT_EQ(roots.text(2), "Library");

  // Offline files leave the online totals but stay in the library.
  db.write([&](orvane::Connection& c) {
    // Files and stacks each have an online flag, and both are cleared here for the one WeChat
    // picture. That takes the file total from 7 to 6 and the stack total from 5 to 4.
    c.prepare("UPDATE files SET online = 0 WHERE dir = ?").bind(1, path("WeChat").toStdString()).run();
    c.prepare("UPDATE stacks SET online = 0 WHERE display_path = ?")
        .bind(1, path("WeChat/mmexport1.jpg").toStdString())
        .run();
  });
  const auto online = json::decode<GalleryLite>(gallery({{"limit", "1"}, {"online_only", "1"}}).body);
  ASSERT_TRUE(online);
  EXPECT_EQ(online->totalFiles, 6);
  EXPECT_EQ(online->libraryTotalStacks, 4);
  EXPECT_EQ(page(1, 0, false)->libraryTotalStacks, 5);
}

TEST_F(GalleryRoutesTest, PagesAreStableNewestFirstAndCarryTheStackRecords) {
  ASSERT_EQ(startScan(root).status, 200);
  ASSERT_TRUE(runUntil([&] { return scanIdle(); }, 20s));

  QStringList order;
  // Offsets 0, 2 and 4 return 2, 2 and 1 stacks. Joined together they must name each item once, so
  // an order that shifted between requests would show as a repeat or a gap.
  for (int offset = 0; offset < 6; offset += 2) {
    const auto p = page(2, offset);
    ASSERT_TRUE(p) << offset;
    EXPECT_EQ(p->totalStacks, 5);
    for (const auto& s : p->stacks) order << QFileInfo(s.displayPhoto.filePath).fileName();
  }
  // Newest first by month: 2024-06, 2023-07, 2023-05, then 2021-03 and 2021-01, which are placed
  // by modification time.
  EXPECT_EQ(order, (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));

  const auto all = page(120, 0);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->stacks.size(), 5u);
  const GalleryStack& located = all->stacks[0];
  EXPECT_EQ(located.displayPhoto.captureTime, "2024:06:01 08:30:15");
  EXPECT_EQ(located.displayPhoto.captureMonth, "2024-06");
  EXPECT_EQ(located.displayPhoto.width, 300);
  EXPECT_EQ(located.displayPhoto.height, 200);
  EXPECT_NEAR(located.displayPhoto.latitude.value_or(0), 35.6586, 1e-4);
  EXPECT_NEAR(located.displayPhoto.longitude.value_or(0), 139.7454, 1e-4);
  EXPECT_EQ(located.displayPhoto.sourceRoot, root);
  EXPECT_EQ(located.displayPhoto.mediaType, "photo");
  EXPECT_FALSE(located.hasRaw);
  EXPECT_EQ(located.isLivePhoto, false);

  // The MOV is no stack of its own; its path appears on the stack and again on the display photo.
  const GalleryStack& live = all->stacks[1];
  EXPECT_EQ(live.isLivePhoto, true);
  EXPECT_EQ(live.livePhotoVideoPath, path("Phone/IMG_2.MOV"));
  EXPECT_EQ(live.livePhotoVideoBytes, QFileInfo(path("Phone/IMG_2.MOV")).size());
  EXPECT_EQ(live.displayPhoto.livePhotoPairPath, path("Phone/IMG_2.MOV"));

  const GalleryStack& twin = all->stacks[2];
  EXPECT_TRUE(twin.hasRaw);
  ASSERT_TRUE(twin.rawInfo);
  EXPECT_EQ(twin.rawInfo->filePath, path("Trip/IMG_1.CR2"));
  EXPECT_EQ(twin.rawInfo->fileName, "IMG_1.CR2");
  EXPECT_EQ(twin.rawInfo->fileExt, "cr2");
  // The JPG is the face of the pair, so isRaw is 0 here although the stack's hasRaw is true.
  EXPECT_EQ(twin.displayPhoto.isRaw, 0);
  EXPECT_EQ(twin.displayPhoto.lensModel, "RF24-70mm F2.8 L IS USM");
  EXPECT_EQ(twin.camera, "EOS R5");
  EXPECT_EQ(twin.category, "未分类");
  EXPECT_EQ(twin.source, "相机");

  EXPECT_EQ(all->stacks[3].source, "微信");
  // The modification time places this picture on the timeline but is not passed off as a capture
  // time.
  EXPECT_FALSE(all->stacks[3].displayPhoto.captureTime);
}

// SetUp has written the files, but no scan is started, so the index knows none of them. The size
// must be present and 0.0; a missing value would not compare equal.
TEST_F(GalleryRoutesTest, EmptyIndexAnswersZeroTotals) {
  const auto p = page(1, 0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->stacks.empty());
  EXPECT_EQ(p->totalStacks, 0);
  EXPECT_EQ(p->totalFiles, 0);
  EXPECT_EQ(p->totalSizeMb, 0.0);
}

}  // namespace
