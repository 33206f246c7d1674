// The fly-in's stills: drawn once per place and altitude into a cache whose files are whole or
// absent, published from it in one step on the next run, only for the newest request.

#include "MapCanvasTestSupport.h"

#include "EventLoop.h"
#include "Settle.h"

#include "map/MapFlightSnapshotService.h"
#include "map/MapFlightStillLayer.h"
#include "map/MapFlightTimeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

const MapCoordinate kKyoto{35.0116, 135.7681};

struct Stills {
  QTemporaryDir dir;
  std::shared_ptr<mapcanvas::TileCache> tiles = FlatTiles::cache();
  std::unique_ptr<MapFlightSnapshotService> service = make();

  std::unique_ptr<MapFlightSnapshotService> make() {
    return std::make_unique<MapFlightSnapshotService>(dir.filePath("map_flight"), tiles);
  }
  QStringList files() const { return QDir(dir.filePath("map_flight")).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  QString path(const QString& name) const { return dir.filePath("map_flight/" + name); }
};

std::vector<double> altitudes(const MapFlightSnapshotService& service) {
  std::vector<double> out;
  for (const MapFlightStill& still : service.stills()) out.push_back(still.altitude);
  return out;
}

}  // namespace

TEST(MapFlightSnapshotService, DrawsNineNamedStillsThenPublishesThemFromTheCacheInOneStep) {
  Stills s;
  s.service->prepare(kKyoto, 2600);
  EXPECT_TRUE(s.service->isPreparing());
  EXPECT_TRUE(s.service->stills().empty());
  ASSERT_TRUE(runUntil([&] { return !s.service->isPreparing(); }, std::chrono::seconds(30)));
  const std::vector<double> expected = {8'000'000, 3'000'000, 1'000'000, 300'000, 80'000, 20'000, 5'000, 2392, 2600};
  std::vector<double> sortedExpected = expected;
  std::sort(sortedExpected.begin(), sortedExpected.end(), std::greater<>());
  EXPECT_EQ(altitudes(*s.service), sortedExpected);
  // Written after publication: wait for the nine files, and nothing else in the folder.
  ASSERT_TRUE(runUntil([&] { return s.files().size() == 9; }, std::chrono::seconds(20))) << s.files().join(' ').toStdString();
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(s.files().size(), 9);
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_8000000.png"));
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_2392.png"));
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_2600.png"));
  EXPECT_EQ(QImageReader(s.path("35.0116_135.7681_2600.png")).size(), QSize(1600, 1200));
  const QDateTime written = QFileInfo(s.path("35.0116_135.7681_5000.png")).lastModified();

  // The next run: one publication of all nine, no file touched.
  auto again = s.make();
  int changes = 0;
  QObject::connect(again.get(), &MapFlightSnapshotService::stillsChanged, [&] { ++changes; });
  again->prepare(kKyoto, 2600);
  ASSERT_TRUE(runUntil([&] { return !again->isPreparing(); }));
  EXPECT_EQ(again->publications(), 1);
  EXPECT_EQ(changes, 2);  // emptied, then filled
  EXPECT_EQ(altitudes(*again), sortedExpected);
  EXPECT_EQ(QFileInfo(s.path("35.0116_135.7681_5000.png")).lastModified(), written);

  // The same request again changes nothing; another theme is another request.
  again->prepare({35.01161, 135.76809}, 2600.4);
  EXPECT_FALSE(again->isPreparing());
  EXPECT_EQ(again->stills().size(), 9u);
  again->prepare(kKyoto, 2600, true);
  EXPECT_TRUE(again->isPreparing());
  ASSERT_TRUE(runUntil([&] { return !again->isPreparing(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(runUntil([&] { return s.files().size() == 18; }, std::chrono::seconds(20)));
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_2600_dark.png"));
}

TEST(MapFlightSnapshotService, ABrokenCacheFileIsDrawnAgainAndAFailedWriteLeavesNoFile) {
  Stills s;
  s.service->prepare(kKyoto, 10'000'000);  // two rungs
  ASSERT_TRUE(runUntil([&] { return !s.service->isPreparing() && s.files().size() == 2; }, std::chrono::seconds(20)));
  // Half a file, as a crash of another writer would leave it.
  const QString broken = s.path("35.0116_135.7681_9200000.png");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.resize(file.size() / 3);
  file.close();
  auto again = s.make();
  again->prepare(kKyoto, 10'000'000);
  ASSERT_TRUE(runUntil([&] { return !again->isPreparing(); }, std::chrono::seconds(20)));
  EXPECT_EQ(again->stills().size(), 2u);
  EXPECT_EQ(again->publications(), 2);  // the good one from the cache, the redrawn one after
  ASSERT_TRUE(runUntil([&] { return !QImageReader(broken).read().isNull(); }, std::chrono::seconds(10)));

  // A cache that cannot be made (a file holds its name): the stills still come, and nothing is
  // written beside it, whole or part.
  QTemporaryDir other;
  QFile blocker(other.filePath("map_flight"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  MapFlightSnapshotService unwritable(other.filePath("map_flight"), s.tiles);
  unwritable.prepare({48.8566, 2.3522}, 10'000'000);
  ASSERT_TRUE(runUntil([&] { return !unwritable.isPreparing(); }, std::chrono::seconds(20)));
  EXPECT_EQ(unwritable.stills().size(), 2u);
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"map_flight"});
  EXPECT_EQ(QFileInfo(other.filePath("map_flight")).size(), 0);
}

TEST(MapFlightSnapshotService, ANewPlaceDropsTheStillsOfTheOldOne) {
  Stills s;
  s.service->prepare(kKyoto, 2600);
  s.service->prepare({48.8566, 2.3522}, 10'000'000);
  EXPECT_TRUE(s.service->stills().empty());
  EXPECT_TRUE(s.service->isPreparing());
  ASSERT_TRUE(runUntil([&] { return !s.service->isPreparing(); }, std::chrono::seconds(30)));
  EXPECT_EQ(altitudes(*s.service), (std::vector<double>{10'000'000, 9'200'000}));
  ASSERT_TRUE(runUntilIdle());  // the old place's cache reads have come back, and were dropped
  EXPECT_EQ(s.service->stills().size(), 2u);
}

TEST(MapFlightSnapshotService, TheFinalStillOfAPlaceIsReadFromTheCacheWithoutDrawing) {
  Stills s;
  // Nothing kept yet: none, and nothing is drawn for the asking.
  EXPECT_FALSE(await(s.service->cachedFinalStill(kKyoto, 3000, false)));
  EXPECT_TRUE(s.files().isEmpty());
  EXPECT_FALSE(s.service->isPreparing());

  // A fly-in that ended 3,000 m above the place: its last still is the one given back.
  s.service->prepare(kKyoto, 3000);
  ASSERT_TRUE(runUntil([&] { return !s.service->isPreparing(); }, std::chrono::seconds(20)));
  const std::optional<MapFlightStill> still = await(s.service->cachedFinalStill(kKyoto, 3000, false));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->altitude, 3000);
  EXPECT_EQ(still->image.size(), QSize(MapFlightSnapshotService::kWidth, MapFlightSnapshotService::kHeight));
  EXPECT_EQ(still->image, QImageReader(s.path(MapFlightSnapshotService::fileName(kKyoto, 3000, false))).read());
  EXPECT_TRUE(still->credit.isEmpty()) << "the offline map owes no credit";
  // Another height, the dark map or another place: not kept.
  EXPECT_FALSE(await(s.service->cachedFinalStill(kKyoto, 4321, false)));
  EXPECT_FALSE(await(s.service->cachedFinalStill(kKyoto, 3000, true)));
  // A fly-in that ends where another one passed through finds that one's still.
  EXPECT_TRUE(await(s.service->cachedFinalStill(kKyoto, 5000, false)));
  EXPECT_FALSE(await(s.service->cachedFinalStill({35.1, 135.7681}, 3000, false)));
  // A file that does not decode is no still.
  QFile broken(s.path(MapFlightSnapshotService::fileName(kKyoto, 4321, false)));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  EXPECT_FALSE(await(s.service->cachedFinalStill(kKyoto, 4321, false)));
  // Asking left the current request's stills alone.
  EXPECT_EQ(s.service->stills().size(), 9u);
}

TEST(MapFlightSnapshotService, TheCacheIsTrimmedOldestFirst) {
  QTemporaryDir dir;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 8; ++i) {
    QFile file(dir.filePath(QStringLiteral("%1.png").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.flush();
    file.setFileTime(now.addSecs(-100 + i), QFileDevice::FileModificationTime);  // 0 the oldest
  }
  QFile other(dir.filePath("notes.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(QByteArray(5000, 'y'));
  other.close();
  EXPECT_EQ(MapFlightSnapshotService::trimCache(dir.path(), 8000), 0);  // at the bound: kept
  EXPECT_EQ(MapFlightSnapshotService::trimCache(dir.path(), 7000), 3);  // down to 5,250 bytes
  const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left, (QStringList{"3.png", "4.png", "5.png", "6.png", "7.png", "notes.txt"}));
}

// Stills drawn from a tile server are another picture of the same place: kept under names of
// their own, never taken for the offline map's stills (nor these for theirs), and carrying the
// server's credit wherever they come from, drawn now or read back from the cache.
TEST(MapFlightSnapshotService, StillsOfATileServerAreKeptApartFromTheOfflineMapsWithTheirCredit) {
  Stills s;
  s.service->prepare(kKyoto, 10'000'000);  // two rungs
  ASSERT_TRUE(runUntil([&] { return s.files().size() == 2; }, std::chrono::seconds(20)));
  ASSERT_TRUE(runUntil([&] { return !s.service->isPreparing(); }));
  for (const MapFlightStill& still : s.service->stills()) EXPECT_TRUE(still.credit.isEmpty());
  auto server = std::make_shared<FlatTiles>();
  server->source = "5ca1ab1e0000";
  server->credit = QStringLiteral("© Flat 贡献者");
  server->color = QColor(40, 90, 160);
  MapFlightSnapshotService online(s.dir.filePath("map_flight"), FlatTiles::cache(server));
  online.prepare(kKyoto, 10'000'000);
  ASSERT_TRUE(runUntil([&] { return !online.isPreparing() && online.stills().size() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(online.stills().back().image.pixelColor(800, 600), server->color);
  for (const MapFlightStill& still : online.stills()) EXPECT_EQ(still.credit, server->credit) << still.altitude;
  ASSERT_TRUE(runUntil([&] { return s.files().size() == 4; }, std::chrono::seconds(20)));
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_10000000_5ca1ab1e0000.png")) << s.files().join(' ').toStdString();
  EXPECT_TRUE(s.files().contains("35.0116_135.7681_10000000.png"));

  // Read back from the cache by the next run, and as the still the map shows on arrival.
  MapFlightSnapshotService again(s.dir.filePath("map_flight"), FlatTiles::cache(server));
  again.prepare(kKyoto, 10'000'000);
  ASSERT_TRUE(runUntil([&] { return !again.isPreparing(); }));
  ASSERT_EQ(again.publications(), 1);
  for (const MapFlightStill& still : again.stills()) EXPECT_EQ(still.credit, server->credit) << still.altitude;
  const std::optional<MapFlightStill> arrival = await(again.cachedFinalStill(kKyoto, 10'000'000, false));
  ASSERT_TRUE(arrival);
  EXPECT_EQ(arrival->credit, server->credit);
  EXPECT_EQ(arrival->image.pixelColor(800, 600), server->color);
}

// The still layer plays a ladder: at the start only the top still, whole; at the end the still
// at the final altitude; a coarser still fades while the camera passes into the next; nothing
// but the cream field without stills.
TEST(MapFlightStillLayer, PlaysTheLadderForAProgress) {
  std::vector<MapFlightStill> stills;
  for (double altitude : MapFlightTimeline::ladder(1200)) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    stills.push_back({altitude, image, {}});
  }
  MapFlightStillLayer layer(stills, 0, 1200);
  std::vector<MapFlightStillLayer::Drawn> drawn = layer.drawnStills();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn.front().altitude, 8'000'000);
  EXPECT_DOUBLE_EQ(drawn.front().opacity, 1);
  EXPECT_DOUBLE_EQ(drawn.front().scale, 1);
  layer.setProgress(1);
  drawn = layer.drawnStills();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().altitude, 1200);
  EXPECT_DOUBLE_EQ(drawn.back().scale, 1);
  // Halfway down the scale follows the altitude, never under 0.2.
  layer.setProgress(0.6);
  const double a = MapFlightTimeline::altitudeAt(0.6, 1200);
  for (const auto& d : layer.drawnStills()) EXPECT_DOUBLE_EQ(d.scale, std::max(d.altitude / a, 0.2));

  MapFlightStillLayer empty({}, 0.5, 1200);
  empty.resize(60, 40);
  EXPECT_TRUE(empty.drawnStills().empty());
  EXPECT_EQ(empty.grab().toImage().pixelColor(30, 20).rgb(), MapFlightStillLayer::fieldColor().rgb());
}
