#include "map/MapGPSAssistStore.h"

#include "MapServiceFixture.h"

#include <QProcess>

namespace {

QString exiftoolTag(const QString& file, const QString& tag) {
  QProcess exiftool;
  exiftool.start("exiftool", {"-s3", "-" + tag, file});
  exiftool.waitForFinished(20000);
  return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

using GPSFilmImportTest = MapServiceFixture;

// Scans from a folder outside the library join the cluster first and checked, in name order,
// with times spread over its span; the write gives them the position and those times.
TEST_F(GPSFilmImportTest, ScansTakeTheClustersPositionAndTimesSpreadOverItsSpan) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 10:00:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 10:15:00"));
  photo("Day/d.jpg", QStringLiteral("2024:05:02 10:30:00"));
  photo("Day/e.jpg", QStringLiteral("2024:05:02 10:45:00"), kShanghai);
  scan();
  const QString scans = QDir::homePath() + "/FilmScans-" + QString::number(QCoreApplication::applicationPid());
  QDir(scans).removeRecursively();
  for (const char* name : {"b.jpg", "A.jpg", "a.jpg"}) ASSERT_TRUE(fixtures::writeJpeg(scans + "/" + name, 64, 48));

  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  store.selectCluster(store.visibleClusters()[0].id);
  const int before = store.selectedCluster()->photoCount;
  store.importFilmScans({scans + "/b.jpg", scans + "/A.jpg", scans + "/a.jpg", path("Day/b.jpg")});
  const MissingGPSCluster* cluster = store.selectedCluster();
  ASSERT_TRUE(cluster);
  EXPECT_EQ(cluster->photoCount, before + 3);
  ASSERT_GE(cluster->photos.size(), 3u);
  EXPECT_EQ(cluster->photos[0].fileName, "A.jpg");
  EXPECT_EQ(cluster->photos[1].fileName, "a.jpg");
  EXPECT_EQ(cluster->photos[2].fileName, "b.jpg");
  // Four chosen over 10:00–10:30; the cluster's own photo among them is skipped but keeps its
  // place in the spread (last by name): 10:00, 10:10, 10:20.
  EXPECT_EQ(cluster->photos[0].captureTime, "2024-05-02 10:00:00");
  EXPECT_EQ(cluster->photos[1].captureTime, "2024-05-02 10:10:00");
  EXPECT_EQ(cluster->photos[2].captureTime, "2024-05-02 10:20:00");
  EXPECT_EQ(store.focusedPhotoPath(), scans + "/A.jpg");
  EXPECT_EQ(store.externalFilmPhotosInSelectedCluster().size(), 3u);
  EXPECT_TRUE(store.statusMessage().startsWith("已混入 3 张外部胶片"));
  store.togglePhotoSelection(scans + "/b.jpg");
  EXPECT_EQ(store.externalFilmPhotosInSelectedCluster().size(), 2u) << "unchecked, but still in the cluster";
  store.togglePhotoSelection(scans + "/b.jpg");

  store.selectAllPhotosInCluster();
  store.pickCoordinateOnMap({31.25, 121.45});
  ASSERT_TRUE(await(store.writeSelectedPhotos()));
  EXPECT_TRUE(store.statusMessage().contains("同步修正胶片时间 3 张")) << store.statusMessage().toStdString();
  EXPECT_EQ(exiftoolTag(scans + "/a.jpg", "DateTimeOriginal"), "2024:05:02 10:10:00");
  const auto position = exiftoolPosition(scans + "/A.jpg");
  ASSERT_TRUE(position);
  EXPECT_NEAR(position->first, 31.25, 1e-6);
  EXPECT_TRUE(store.visibleClusters().empty());
  QDir(scans).removeRecursively();
}

}  // namespace
