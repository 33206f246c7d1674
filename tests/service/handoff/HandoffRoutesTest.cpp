#include "index/Indexer.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class HandoffRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = tmp.path() + "/Library";
    QDir().mkpath(root + "/Burst");
    QDir().mkpath(root + "/Solo");
    QDir().mkpath(root + "/Copies");
    // A burst of three frames a second apart; the first has a location.
    const char* times[] = {"2024:01:08 10:00:01", "2024:01:08 10:00:02", "2024:01:08 10:00:03"};
    for (int i = 0; i < 3; ++i) {
      fixtures::Exif exif{.dateTimeOriginal = QString::fromLatin1(times[i]), .model = QStringLiteral("X-T5")};
      if (i == 0) {
        exif.latitude = 31.23;
        exif.longitude = 121.47;
      }
      ASSERT_TRUE(fixtures::writeJpeg(path("Burst/B%1.jpg").arg(i), 64 + i, 48, exif));
    }
    // A lone shot an hour later and its byte-exact copy elsewhere.
    ASSERT_TRUE(fixtures::writeJpeg(path("Solo/S.jpg"), 80, 60, {.dateTimeOriginal = QStringLiteral("2024:01:08 11:00:00")}));
    ASSERT_TRUE(QFile::copy(path("Solo/S.jpg"), path("Copies/S.jpg")));
    ASSERT_TRUE(fixtures::writeVideo(path("Solo/clip.mov"), 1.0));
    orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);
  }

  QString path(const QString& relative) const { return root + "/" + relative; }

  HttpReply resolve(const QJsonObject& body) {
    return await(ServiceHttp::postJson(service.url("api/handoff/resolve"), body, 30s));
  }
  QJsonObject resolveOk(const QString& target, const QStringList& paths) {
    const HttpReply reply =
        resolve({{"target", target}, {"source", "gallerySelection"}, {"paths", QJsonArray::fromStringList(paths)}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
};

TEST_F(HandoffRoutesTest, EachTargetAcceptsWhatItCanWorkOnAndCountsEveryTarget) {
  const QStringList handed{path("Burst/B0.jpg"), path("Burst/B1.jpg"), path("Solo/S.jpg"), path("Solo/clip.mov"),
                           "/not/indexed.jpg"};
  const QJsonObject gps = resolveOk("gps", handed);
  // Photos without a location: B1 and S; B0 has one, the video is no photo, one path is unknown.
  EXPECT_EQ(gps.value("accepted_count").toInt(), 2);
  EXPECT_EQ(gps.value("accepted_paths").toArray(), QJsonArray::fromStringList({path("Burst/B1.jpg"), path("Solo/S.jpg")}));
  EXPECT_EQ(gps.value("input_count").toInt(), 5);
  EXPECT_EQ(gps.value("excluded_count").toInt(), 3);
  const QString summary = gps.value("excluded_summary").toString();
  for (const char* part : {"1 项未收录在图库中", "1 项已有定位", "1 项视频"}) {
    EXPECT_TRUE(summary.contains(QString::fromUtf8(part))) << summary.toStdString();
  }

  const QJsonObject counts = gps.value("target_counts").toObject();
  EXPECT_EQ(counts.value("gps").toInt(), 2);
  EXPECT_EQ(counts.value("bursts").toInt(), 2);        // the two burst frames, not the lone shot
  EXPECT_EQ(counts.value("duplicates").toInt(), 1);    // S has a byte-exact copy
  EXPECT_EQ(counts.value("apple_photos").toInt(), 0);  // the system photo library is not scanned yet
  EXPECT_EQ(counts.value("portfolio").toInt(), 3);     // photos only

  const QJsonObject bursts = resolveOk("bursts", handed);
  EXPECT_EQ(bursts.value("accepted_count").toInt(), 2);
  EXPECT_EQ(bursts.value("target_counts").toObject(), counts);
}

// The bursts' count is what their groups show: two frames two seconds apart each have a
// neighbour in the index, but form no burst with each other, and the summary says so.
TEST_F(HandoffRoutesTest, BurstsCountOnlyTheFramesTheirGroupsShow) {
  const QJsonObject apart = resolveOk("bursts", {path("Burst/B0.jpg"), path("Burst/B2.jpg"), path("Solo/S.jpg")});
  EXPECT_EQ(apart.value("burst_groups").toArray().size(), 0);
  EXPECT_EQ(apart.value("accepted_count").toInt(), 0);
  EXPECT_EQ(apart.value("accepted_paths").toArray().size(), 0);
  EXPECT_EQ(apart.value("excluded_count").toInt(), 3);
  EXPECT_EQ(apart.value("target_counts").toObject().value("bursts").toInt(), 0);
  const QString summary = apart.value("excluded_summary").toString();
  EXPECT_TRUE(summary.contains(QStringLiteral("2 项未与同批照片组成连拍"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("1 项前后没有连拍"))) << summary.toStdString();

  const QJsonObject whole = resolveOk("bursts", {path("Burst/B0.jpg"), path("Burst/B1.jpg"), path("Burst/B2.jpg")});
  int shown = 0;
  for (const auto& group : whole.value("burst_groups").toArray()) shown += int(group.toArray().size());
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(whole.value("accepted_count").toInt(), shown);
  EXPECT_EQ(whole.value("excluded_summary").toString(), QString());
}

TEST_F(HandoffRoutesTest, NothingLeftOutGivesAnEmptySummary) {
  const QJsonObject reply = resolveOk("portfolio", {path("Burst/B0.jpg"), path("Burst/B0.jpg")});
  EXPECT_EQ(reply.value("accepted_count").toInt(), 1);
  EXPECT_EQ(reply.value("excluded_summary").toString(), QString());
}

TEST_F(HandoffRoutesTest, DuplicatesHonourTheStoragePolicy) {
  const QJsonObject body{{"target", "duplicates"},
                         {"source", "cullKeptSet"},
                         {"paths", QJsonArray{path("Solo/S.jpg"), path("Burst/B2.jpg")}},
                         {"scope", "all"},
                         {"protect_external_backups", false}};
  const HttpReply reply = resolve(body);
  ASSERT_EQ(reply.status, 200);
  const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(object.value("accepted_count").toInt(), 1);
  EXPECT_TRUE(object.value("excluded_summary").toString().contains(QStringLiteral("没有完全相同的副本")));
}

TEST_F(HandoffRoutesTest, MalformedRequestsAreRefused) {
  const QJsonArray one{path("Solo/S.jpg")};
  const QJsonObject cases[] = {
      {{"target", "applePhotos"}, {"source", "gallerySelection"}, {"paths", one}},  // the raw value, not the word
      {{"target", "gps"}, {"source", "somewhere"}, {"paths", one}},
      {{"target", "gps"}, {"source", "gallerySelection"}, {"paths", QJsonArray{}}},
      {{"target", "gps"}, {"source", "gallerySelection"}, {"paths", QJsonArray{1}}},
      {{"target", "duplicates"}, {"source", "gallerySelection"}, {"paths", one}, {"scope", "everywhere"}},
      {{"target", "duplicates"}, {"source", "gallerySelection"}, {"paths", one}, {"protect_external_backups", "yes"}},
  };
  for (const auto& body : cases) {
    EXPECT_EQ(resolve(body).status, 400) << QJsonDocument(body).toJson().toStdString();
  }
}

}  // namespace

TEST_F(HandoffRoutesTest, PortfolioGetsItsWorksInTheOrderHanded) {
  const QStringList handed{path("Solo/S.jpg"), path("Burst/B0.jpg"), path("Solo/clip.mov")};
  // The portfolio sheet names its source by the source's title.
  const HttpReply reply = resolve(
      {{"target", "portfolio"}, {"source", QStringLiteral("照片库选中")}, {"paths", QJsonArray::fromStringList(handed)}});
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(body.value("source").toString(), QStringLiteral("照片库选中"));
  EXPECT_EQ(body.value("excluded_count").toInt(), 1);
  const QJsonArray works = body.value("works").toArray();
  ASSERT_EQ(works.size(), 2);
  const QJsonObject first = works[0].toObject();
  EXPECT_EQ(first.value("file_path").toString(), path("Solo/S.jpg"));
  EXPECT_EQ(first.value("file_name").toString(), QStringLiteral("S.jpg"));
  EXPECT_EQ(first.value("order").toInt(), 0);
  EXPECT_EQ(first.value("capture_time").toString(), QStringLiteral("2024-01-08T11:00:00"));
  EXPECT_EQ(first.value("width").toInt(), 80);
  EXPECT_EQ(first.value("height").toInt(), 60);
  for (const char* key : {"camera_model", "lens", "location_name"}) EXPECT_TRUE(first.value(key).isString()) << key;
  for (const char* key : {"focal_mm", "aperture", "iso", "latitude", "longitude"}) EXPECT_TRUE(first.contains(key)) << key;
  const QJsonObject located = works[1].toObject();
  EXPECT_EQ(located.value("camera_model").toString(), QStringLiteral("X-T5"));
  EXPECT_NEAR(located.value("latitude").toDouble(), 31.23, 1e-3);
  EXPECT_EQ(located.value("location_name").toString(), QStringLiteral("上海")) << "the gazetteer's town";
  EXPECT_EQ(first.value("location_name").toString(), QString()) << "no position, no place";
  EXPECT_EQ(located.value("order").toInt(), 1);
}

// The index keeps no exposure data: the resolve reads focal length, aperture and ISO from each
// file, wherever the camera or an editor put them.
TEST_F(HandoffRoutesTest, PortfolioWorksCarryTheExposureReadFromEachFile) {
  struct Case {
    const char* name;
    fixtures::Tags tags;
    std::optional<double> focal;
    std::optional<double> aperture;
    std::optional<int> iso;
  };
  const std::vector<Case> cases{
      {"exif.jpg",
       {{"Exif.Photo.FocalLength", "56/1"}, {"Exif.Photo.FNumber", "28/10"}, {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.Image.Model", "X-T5"}, {"Exif.Photo.LensModel", "XF56mmF1.2 R WR"}},
       56.0, 2.8, 400},
      {"apex.jpg", {{"Exif.Photo.FocalLength", "235/10"}, {"Exif.Photo.ApertureValue", "4/1"}}, 23.5, 4.0, std::nullopt},
      {"xmp.jpg",
       {{"Xmp.exif.FocalLength", "35/1"}, {"Xmp.exif.FNumber", "8/1"}, {"Xmp.exif.ISOSpeedRatings", "3200"}},
       35.0, 8.0, 3200},
      {"zero.jpg", {{"Exif.Photo.FocalLength", "0/0"}, {"Exif.Photo.FNumber", "0/1"}, {"Exif.Photo.ISOSpeedRatings", "0"}},
       std::nullopt, std::nullopt, std::nullopt},
      {"damaged.jpg", {{"Exif.Photo.FocalLength", "50/1"}}, std::nullopt, std::nullopt, std::nullopt},
  };
  QDir().mkpath(path("Taken"));
  QStringList handed;
  for (const Case& c : cases) {
    handed << path("Taken/%1").arg(QString::fromLatin1(c.name));
    ASSERT_TRUE(fixtures::writeFile(handed.back(), fixtures::jpegTagged(96, 64, c.tags)));
  }
  orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);
  // Broken since it was indexed: the book still gets the work, without exposure.
  ASSERT_TRUE(fixtures::writeFile(handed.back(), QByteArray(2048, '\xff')));

  const QJsonObject reply = resolveOk("portfolio", handed);
  const QJsonArray works = reply.value("works").toArray();
  ASSERT_EQ(works.size(), static_cast<qsizetype>(cases.size())) << QJsonDocument(reply).toJson().toStdString();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const QJsonObject work = works[static_cast<qsizetype>(i)].toObject();
    SCOPED_TRACE(c.name);
    for (const char* key : {"focal_mm", "aperture", "iso"}) EXPECT_TRUE(work.contains(key)) << key;
    if (c.focal) EXPECT_NEAR(work.value("focal_mm").toDouble(), *c.focal, 1e-6);
    else EXPECT_TRUE(work.value("focal_mm").isNull());
    if (c.aperture) EXPECT_NEAR(work.value("aperture").toDouble(), *c.aperture, 1e-6);
    else EXPECT_TRUE(work.value("aperture").isNull());
    if (c.iso) EXPECT_EQ(work.value("iso").toInt(), *c.iso);
    else EXPECT_TRUE(work.value("iso").isNull());
  }
  const QJsonObject first = works[0].toObject();
  EXPECT_EQ(first.value("camera_model").toString(), QStringLiteral("X-T5"));
  EXPECT_EQ(first.value("lens").toString(), QStringLiteral("XF56mmF1.2 R WR"));
}
