#include "map/NativeMapStore.h"

#include "MapServiceFixture.h"

#include <QLocale>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// The map store against a real orvane-core, the way the application runs it.
using NativeMapStoreEndToEndTest = MapServiceFixture;

TEST_F(NativeMapStoreEndToEndTest, PositionsNotYetReadAreReadThenThePhotosAppear) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Two days of a walk geotagged into sidecars, which the scan does not read.
  constexpr int kPhotos = 300;
  for (int i = 0; i < kPhotos; ++i) {
    const QString name = QStringLiteral("Walk/DSC%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString time = QStringLiteral("2024:05:%1 %2:%3:00")
                             .arg(i < kPhotos / 2 ? "01" : "02")
                             .arg(8 + (i % 150) / 20, 2, 10, QLatin1Char('0'))
                             .arg((i % 20) * 3, 2, 10, QLatin1Char('0'));
    photo(name + ".jpg", time);
    ASSERT_TRUE(fixtures::writeFile(path(name + ".xmp"), fixtures::xmpPosition(kShanghai[0] + i * 1e-4, kShanghai[1])));
  }
  scan();

  NativeMapStore store(service.baseUrl());
  QSignalSpy published(&store, &NativeMapStore::photoSnapshotChanged);
  await(store.load());
  EXPECT_EQ(store.stats().totalPhotos, kPhotos);
  EXPECT_EQ(store.stats().pending, kPhotos);
  EXPECT_TRUE(store.points().empty());

  // The store starts the reading on its own and follows it to the end.
  ASSERT_TRUE(runUntil([&] { return store.points().size() == kPhotos; }, 60s)) << store.progressLabel().toStdString();
  EXPECT_TRUE(store.backfillStarted());
  ASSERT_TRUE(store.stats().gpsIndex);
  EXPECT_EQ(store.stats().gpsIndex->found, kPhotos);
  EXPECT_EQ(store.progressLabel(), "读取 GPS 300 / 300");
  EXPECT_EQ(store.progress(), 1);
  EXPECT_FALSE(store.errorMessage());
  ASSERT_EQ(store.days().size(), 2u);
  EXPECT_EQ(store.days()[0].id, "2024-05-02");
  EXPECT_EQ(store.days()[0].count(), kPhotos / 2);
  EXPECT_EQ(store.trips().size(), 2u);  // the night between the days is longer than 6 hours
  EXPECT_EQ(store.archive().tripCount, 1);
  EXPECT_EQ(store.archive().trips[0].start, "2024-05-01");

  // A refresh finds nothing to read and runs the AI reading of the located photos.
  const QUuid revision = store.indexRevision();
  await(store.refresh());
  EXPECT_EQ(store.stats().aiPending, 0);
  EXPECT_EQ(store.stats().mapAi->found, kPhotos);
  EXPECT_EQ(store.aiProgressLabel(), "AI 读图 300 / 300");
  // A reading that ended before the store looked again reloads nothing by itself.
  await(store.reloadAfterGPSWrite());
  EXPECT_NE(store.indexRevision(), revision);
  for (const MapPhotoPoint& p : store.points()) {
    ASSERT_TRUE(p.sharpnessScore);
    ASSERT_NE(p.semanticCategory, "未分类");
  }
  // Reloading the same library republishes nothing.
  const auto publications = published.count();
  EXPECT_FALSE(await(store.fetchPhotos()));
  EXPECT_EQ(published.count(), publications);
}

}  // namespace
