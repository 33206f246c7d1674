#include "index/Indexer.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ApplePhotosRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    indexPath = tmp.filePath("Orvane/apple_photos_index.json");
    qputenv("ORVANE_APPLE_PHOTOS_INDEX", indexPath.toUtf8());
    ASSERT_TRUE(service.start());
    root = tmp.path() + "/Local";
    QDir().mkpath(root + "/Trip");
    ASSERT_TRUE(fixtures::writeJpeg(root + "/Trip/A.JPG", 64, 48, {.dateTimeOriginal = QStringLiteral("2024:03:01 10:00:00")}));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/Trip/b.jpg", 80, 60, {.dateTimeOriginal = QStringLiteral("2024:02:01 10:00:00")}));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/Trip/IMG_0003.JPG", 90, 60, {.dateTimeOriginal = QStringLiteral("2024:01:01 10:00:00")}));
    ASSERT_TRUE(fixtures::writeVideo(root + "/Trip/IMG_0003.MOV", 1.0, 64, 48));
    ASSERT_TRUE(fixtures::writeVideo(root + "/Trip/clip.mov", 1.0, 64, 48));
    orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);
  }
  void TearDown() override { qunsetenv("ORVANE_APPLE_PHOTOS_INDEX"); }

  // A rewrite moves the file's modification time two seconds past the old one, as a later import would.
  void writeIndex(const QStringList& keys) {
    QDir().mkpath(QFileInfo(indexPath).absolutePath());
    const QDateTime before = QFileInfo(indexPath).lastModified();
    QFile file(indexPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"version", 1},
                                         {"generated_at", "2025-03-01T08:15:30.123Z"},
                                         {"asset_count", keys.size()},
                                         {"keys", QJsonArray::fromStringList(keys)}})
                   .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(file.flush());
    if (before.isValid()) {
      ASSERT_TRUE(file.setFileTime(before.addSecs(2), QFileDevice::FileModificationTime));
    }
  }
  QJsonObject get(const QString& path, const QList<std::pair<QString, QString>>& query = {}, int status = 200) {
    QUrl url = service.url(path);
    QUrlQuery q;
    for (const auto& [key, value] : query) q.addQueryItem(key, value);
    url.setQuery(q);
    const HttpReply reply = await(ServiceHttp::get(url, 10s));
    EXPECT_EQ(reply.status, status) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QStringList names(const QJsonObject& page) {
    QStringList list;
    for (const QJsonValue item : page["items"].toArray()) list << item["file_name"].toString();
    return list;
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
  QString indexPath;
};

TEST_F(ApplePhotosRoutesTest, WithoutAnIndexFileNothingIsReady) {
  const QJsonObject status = get("api/apple/photos/status");
  EXPECT_FALSE(status["ready"].toBool());
  EXPECT_EQ(status["missing_count"].toInt(), 0);
  const QJsonObject page = get("api/apple/photos/missing", {{"limit", "5"}, {"offset", "0"}, {"refresh", "true"}});
  EXPECT_FALSE(page["ready"].toBool());
  EXPECT_EQ(page["total"].toInt(), 0);
  EXPECT_TRUE(page["items"].toArray().isEmpty());
}

TEST_F(ApplePhotosRoutesTest, PagesThePhotosTheIndexLacksAndFollowsItsPatches) {
  // A.JPG is in the library under its lower-case key; the clip by its name alone (the library
  // could not read its size). The live photo's video travels with its still.
  writeIndex({"a.jpg|64|48", "clip.mov"});
  const QJsonObject first = get("api/apple/photos/missing", {{"limit", "1"}, {"offset", "0"}, {"refresh", "true"}});
  EXPECT_TRUE(first["ready"].toBool());
  EXPECT_EQ(first["total"].toInt(), 2);
  EXPECT_EQ(first["local_count"].toInt(), 4);
  EXPECT_EQ(first["asset_count"].toInt(), 2);
  EXPECT_EQ(first["generated_at"].toString(), "2025-03-01T08:15:30.123Z");
  EXPECT_EQ(first["skipped_library"].toInt(), 0);
  EXPECT_EQ(first["missing_raw_count"].toInt(), 0);
  const QJsonObject second = get("api/apple/photos/missing", {{"limit", "1"}, {"offset", "1"}, {"refresh", "false"}});
  EXPECT_EQ(names(first) + names(second), (QStringList{"b.jpg", "IMG_0003.JPG"}));  // newest first
  const QJsonObject live = second["items"][0].toObject();
  EXPECT_EQ(live["live_photo_pair_path"].toString(), root + "/Trip/IMG_0003.MOV");
  EXPECT_EQ(live["width"].toInt(), 90);
  EXPECT_EQ(live["is_raw"].toInt(), 0);
  EXPECT_EQ(live["capture_time"].toString(), "2024:01:01 10:00:00");
  EXPECT_FALSE(live.contains("source_volume"));  // this computer
  EXPECT_TRUE(get("api/apple/photos/missing", {{"limit", "5"}, {"offset", "2"}})["items"].toArray().isEmpty());

  // An imported batch patches the file: the next answer follows without a refresh.
  writeIndex({"a.jpg|64|48", "clip.mov", "b.jpg|80|60"});
  const QJsonObject status = get("api/apple/photos/status");
  EXPECT_EQ(status["missing_count"].toInt(), 1);
  EXPECT_EQ(status["matched_count"].toInt(), 3);
  EXPECT_EQ(status["local_count"].toInt(), 4);
  EXPECT_EQ(status["indexed_at"].toString(), "2025-03-01T08:15:30.123Z");

  get("api/apple/photos/missing", {{"limit", "0"}}, 400);
  get("api/apple/photos/missing", {{"limit", "5"}, {"offset", "-1"}}, 400);
  get("api/apple/photos/missing", {{"refresh", "maybe"}}, 400);
}

// A set handed to the Photos-gap workspace narrows to what the library lacks, with the items
// the workspace lists.
TEST_F(ApplePhotosRoutesTest, AHandedSetNarrowsToThePhotosTheLibraryLacks) {
  writeIndex({"a.jpg|64|48"});
  const QStringList handed{root + "/Trip/A.JPG", root + "/Trip/b.jpg", root + "/Trip/IMG_0003.MOV", "/not/indexed.jpg"};
  const HttpReply reply = await(ServiceHttp::postJson(
      service.url("api/handoff/resolve"),
      {{"target", "apple_photos"}, {"source", "gallerySelection"}, {"paths", QJsonArray::fromStringList(handed)}}, 30s));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(answer["accepted_count"].toInt(), 1);
  EXPECT_EQ(answer["items"].toArray().size(), 1);
  EXPECT_EQ(answer["items"][0]["file_name"].toString(), "b.jpg");
  const QString summary = answer["excluded_summary"].toString();
  for (const char* part : {"1 项已在系统相册", "1 项随实况照片一起导入", "1 项未收录在图库中"}) {
    EXPECT_TRUE(summary.contains(QString::fromUtf8(part))) << summary.toStdString();
  }
}

}  // namespace
