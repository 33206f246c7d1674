#include "core/NativeColdCache.h"
#include "core/Paths.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSClusterCard.h"

#include "MapServiceFixture.h"

#include <QSignalSpy>
#include <QTime>

#include <algorithm>

namespace {

class MapGPSAssistStoreTest : public MapServiceFixture {
 protected:
  // A located photo at 09:00 and 09:30 with two without GPS between them, and an April day
  // without any located photo.
  void writeDay() {
    photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
    photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
    photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"));
    photo("Day/d.jpg", QStringLiteral("2024:05:02 09:30:00"), kShanghai);
    photo("Other/e.jpg", QStringLiteral("2024:04:01 15:00:00"));
  }
};

TEST_F(MapGPSAssistStoreTest, LiveAnswerThenTheOfflineCopyWhenTheServiceIsAway) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  writeDay();
  scan();

  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  EXPECT_TRUE(store.statusMessage().isEmpty()) << store.statusMessage().toStdString();
  EXPECT_EQ(store.totalMissing(), 3);
  EXPECT_EQ(store.inferable(), 2);
  ASSERT_EQ(store.days().size(), 2u);
  EXPECT_EQ(store.days()[0].date, "2024-05-02");  // the day with anchors first
  EXPECT_EQ(store.selectedDate(), "2024-05-02");
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_FALSE(store.isShowingStaleCache());
  EXPECT_GT(store.liveRevision(), 0);

  // The load chose the day's cluster; choosing it again checks its photos and starts at the
  // proposal; the map picks over it.
  EXPECT_EQ(store.selectedClusterID(), store.visibleClusters()[0].id);
  QSignalSpy camera(&store, &MapGPSAssistStore::cameraRequested);
  store.selectCluster(store.visibleClusters()[0].id);
  EXPECT_EQ(store.selectedPhotoPaths().size(), 2);
  EXPECT_TRUE(store.isWholeClusterSelected());
  ASSERT_TRUE(store.pickedCoordinate());
  EXPECT_NEAR(store.pickedCoordinate()->latitude, kShanghai[0], 1e-6);
  EXPECT_EQ(camera.count(), 1);
  store.togglePhotoSelection(path("Day/b.jpg"));
  EXPECT_FALSE(store.isWholeClusterSelected());
  EXPECT_EQ(store.focusedPhotoPath(), path("Day/c.jpg"));  // the focus moves to a photo still checked
  store.selectAllPhotosInCluster();
  EXPECT_TRUE(store.isWholeClusterSelected());
  store.pickCoordinateOnMap({35.0, 135.0});
  EXPECT_EQ(store.pickedCoordinate(), (MapCoordinate{35.0, 135.0}));
  store.pickCoordinateOnMap({135.0, 35.0});  // not a place: ignored
  EXPECT_EQ(store.pickedCoordinate(), (MapCoordinate{35.0, 135.0}));

  // The other day has no anchor: its cluster is chosen, with no proposal, nothing at 0°, 0°.
  store.selectDay("2024-04-01");
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_EQ(store.selectedClusterID(), store.visibleClusters()[0].id);
  EXPECT_FALSE(store.pickedCoordinate());

  // A second start with the service away shows the saved copy and says the check failed.
  ASSERT_TRUE(runUntil([&] { return NativeColdCache::hasEntry("gps_missing", "local-150"); }));
  service.stop();
  MapGPSAssistStore again(service.baseUrl());
  await(again.load());
  EXPECT_EQ(again.totalMissing(), 3);
  EXPECT_EQ(again.days().size(), 2u);
  ASSERT_TRUE(again.cachedRevision());
  EXPECT_FALSE(again.isValidatingCache());
  EXPECT_TRUE(again.liveCheckFailed());
  EXPECT_TRUE(again.statusMessage().startsWith(QStringLiteral("当前展示离线缓存修订 #%1，实时核对失败：").arg(*again.cachedRevision())))
      << again.statusMessage().toStdString();
  EXPECT_EQ(again.selectedClusterID(), again.visibleClusters()[0].id) << "the copy's first cluster is chosen too";
}

// A run of photos larger than a card's grid comes whole from the index: every photo listed, as
// many as the card counts, to expand, to step through and to write.
TEST_F(MapGPSAssistStoreTest, ALocalClusterCarriesEveryPhotoOfItsGroup) {
  photo("Run/anchor.jpg", QStringLiteral("2024:05:02 08:55:00"), kShanghai);
  constexpr int kRun = 75;
  for (int i = 0; i < kRun; ++i) {
    photo(QStringLiteral("Run/m%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
          QTime(9, 0).addSecs(60 * i).toString(QStringLiteral("'2024:05:02 'HH:mm:ss")));
  }
  scan();
  MapGPSAssistStore store(service.baseUrl());
  await(store.load(MapGPSSource::local, {}, true));
  ASSERT_EQ(store.clusters().size(), 1u) << store.statusMessage().toStdString();
  const MissingGPSCluster& cluster = store.clusters()[0];
  EXPECT_EQ(cluster.photoCount, kRun);
  ASSERT_EQ(cluster.photos.size(), size_t(kRun));
  EXPECT_EQ(cluster.photos.back().fileName, "m74.jpg");
  EXPECT_EQ(cluster.filePaths.size(), kRun);
  EXPECT_EQ(store.selectedPhotoPaths().size(), kRun);  // opened with every photo marked

  MapGPSClusterCard card(cluster);
  card.resize(340, 600);
  card.setOpen(true);
  card.setMarks({}, {}, kRun, true);
  const auto items = card.accessibleItems();
  const auto expand = std::find_if(items.begin(), items.end(), [](const DSAccessibleItem& item) { return item.key == "expand"; });
  ASSERT_NE(expand, items.end());
  EXPECT_EQ(expand->name, QStringLiteral("展开全部 %1 张").arg(kRun));
  EXPECT_EQ(card.toolbarText(), QStringLiteral("已选 %1/%1 张 · 空格大图").arg(kRun));
}

TEST(MissingGPSReplyTest, LenientReadingKeepsWhatIsUsable) {
  const auto reply = MissingGPSReply::parse(R"({"total_missing_photos":"x","clusters":[7,{"photos":[]},
    {"id":"a","all_file_paths":["/p/1.jpg","/p/2.jpg"],"suggested_lat":0,"suggested_lon":0,"confidence":"HIGH",
     "prev_anchor":{"latitude":31.2},"next_anchor":{"latitude":31.2,"longitude":121.4}}]})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->totalMissing, 0);
  ASSERT_EQ(reply->clusters.size(), 1u);
  const MissingGPSCluster& c = reply->clusters[0];
  EXPECT_EQ(c.photos.size(), 2u);  // made from the paths
  EXPECT_EQ(c.photos[1].fileName, "2.jpg");
  EXPECT_EQ(c.photoCount, 2);
  EXPECT_EQ(c.coverPath, "/p/1.jpg");
  EXPECT_FALSE(c.suggested);  // 0°, 0° is no proposal
  EXPECT_EQ(c.confidence, "manual");
  EXPECT_FALSE(c.prevAnchor);
  ASSERT_TRUE(c.nextAnchor);
  EXPECT_TRUE(MissingGPSReply::parse("[]"));
  EXPECT_FALSE(MissingGPSReply::parse("42"));
  EXPECT_FALSE(MissingGPSReply::parse("<html>"));
}

}  // namespace
