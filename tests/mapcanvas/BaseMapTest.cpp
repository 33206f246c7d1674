// The offline base map: reading Debian's world data, drawing tiles and names from it, snapshots.

#include "MapTestSupport.h"

#include "EventLoop.h"

#include "mapcanvas/Annotation.h"
#include "mapcanvas/MapPalette.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/PlaceNames.h"
#include "mapcanvas/WorldData.h"
#include "mapcanvas/WorldTileRenderer.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>

using namespace mapcanvas;
using namespace std::chrono_literals;

namespace {

bool hasWorldData() { return QFile::exists(WorldData::defaultDirectory() + "/mwdbii/PCOAST.PNT"); }

void writeRecords(const QString& path, const std::vector<std::array<qint16, 3>>& records) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (const auto& r : records) {
    for (qint16 v : r) {
      const qint16 le = qToLittleEndian(v);
      file.write(reinterpret_cast<const char*>(&le), 2);
    }
  }
}

QColor pixelAt(const QImage& image, Coordinate c, const TileKey& key) {
  const double tilePoints = kWorldSize / std::exp2(key.z);
  const MapPoint p = mapPointFor(c);
  return image.pixelColor(int((p.x - key.x * tilePoints) / tilePoints * image.width()),
                          int((p.y - key.y * tilePoints) / tilePoints * image.height()));
}

TileKey tileOf(Coordinate c, int z) {
  const MapPoint p = mapPointFor(c);
  const double tilePoints = kWorldSize / std::exp2(z);
  return {z, int(p.x / tilePoints), int(p.y / tilePoints)};
}

}  // namespace

TEST(BaseMap, ReadsWorldDataBankLinesAndPlaceMarks) {
  QTemporaryDir dir;
  // Two lines: codes of 1000 and more start one, angles in arc minutes; a bad point is skipped.
  writeRecords(dir.filePath("lines.PNT"), {{1001, 1800, 7200}, {2, 1830, 7230}, {1, 9000, -10900}, {3, 1860, 7260},
                                           {2001, -600, -120}, {5, -630, -150}});
  const auto lines = WorldData::readMicroWorldFile(dir.filePath("lines.PNT"));
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 3u);
  EXPECT_EQ(lines[0][0], (Coordinate{30, 120}));
  EXPECT_EQ(lines[0][2], (Coordinate{31, 121}));
  EXPECT_EQ(lines[1][1], (Coordinate{-10.5, -2.5}));
  EXPECT_TRUE(WorldData::readMicroWorldFile(dir.filePath("missing.PNT")).empty());

  // A place-mark cache: two good records, then a torn one.
  QFile cache(dir.filePath("places.cache"));
  ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
  QDataStream out(&cache);
  out << quint32(0x31415926) << quint32(13);
  auto record = [&](const QString& name, double lat, double lon, const QString& role, qint64 population) {
    out << name << lon * M_PI / 180 << lat * M_PI / 180 << 12.0 << role << QString() << QStringLiteral("CN")
        << QString() << -1.0 << population;
    out.writeRawData("\x03\x20\x00", 3);
  };
  record(QStringLiteral("Shanghai"), 31.22, 121.46, QStringLiteral("PPLA"), 22315474);
  record(QStringLiteral("Beijing"), 39.91, 116.4, QStringLiteral("PPLC"), 11716620);
  out << quint32(4000);  // a name longer than the file
  cache.close();
  const auto places = WorldData::readPlacemarkCache(dir.filePath("places.cache"));
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].name, "Shanghai");
  EXPECT_NEAR(places[0].coordinate.latitude, 31.22, 1e-9);
  EXPECT_NEAR(places[0].coordinate.longitude, 121.46, 1e-9);
  EXPECT_EQ(places[0].population, 22315474);
  EXPECT_FALSE(places[0].capital);
  EXPECT_TRUE(places[1].capital);
  EXPECT_EQ(places[1].countryCode, "CN");
}

TEST(BaseMap, OutlinesStayConnectedAcross180AndClosePolarRingsBeyondThePole) {
  // Across 180°: x runs on past the world's eastern edge instead of jumping back.
  const GeoLine chukotka = GeoLine::make({{65, 178}, {66, -179}, {64, -176}}, false);
  EXPECT_GT(chukotka.points[1].x, kWorldSize);
  EXPECT_GT(chukotka.points[2].x, chukotka.points[1].x);
  // A ring round the South Pole closes along the world's southern edge.
  std::vector<Coordinate> ring;
  for (int lon = -180; lon <= 180; lon += 10) ring.push_back({-70, double(lon == 180 ? -180 : lon)});
  const GeoLine antarctica = GeoLine::make(ring, true);
  EXPECT_GE(antarctica.bounds.maxY(), kWorldSize);
  EXPECT_NEAR(antarctica.bounds.width, kWorldSize, 1);
  EXPECT_EQ(antarctica.points.front(), antarctica.points.back());
  // Ends never drop out; a point that sits on the line between its neighbours goes first.
  const GeoLine straight = GeoLine::make({{0, 0}, {0, 1}, {0, 2}, {1, 3}}, false);
  EXPECT_EQ(straight.significance.front(), GeoLine::kAlways);
  EXPECT_EQ(straight.significance.back(), GeoLine::kAlways);
  EXPECT_LT(straight.significance[1], straight.significance[2]);
}

// The interface is Chinese, and so are the names of the cities the gazetteer knows; a city
// it does not know keeps the name the map data gives.
TEST(BaseMap, CityNamesAreChineseWhereTheGazetteerHasThem) {
  EXPECT_EQ(PlaceNames::chinese("JP", "Tokyo", {35.68, 139.69}), "东京");
  EXPECT_EQ(PlaceNames::chinese("fr", "paris", {48.86, 2.35}), "巴黎");
  EXPECT_EQ(PlaceNames::chinese("CN", "Beijing", {39.90, 116.41}), "北京");
  EXPECT_EQ(PlaceNames::chinese("US", "Paris", {33.66, -95.56}), "") << "a Paris elsewhere is another city";
  std::vector<Place> places{{"Tokyo", {35.68, 139.69}, "JP"}, {"Smalltown", {0, 0}, "XX"}};
  PlaceNames::useChinese(places);
  EXPECT_EQ(places[0].name, "东京");
  EXPECT_EQ(places[1].name, "Smalltown");

  // Beyond those, the world table of towns that names the photos' places, by name, country and
  // position, its names as a map gives them (no "市"); spellings with and without accents agree.
  const struct {
    const char* country;
    const char* english;
    Coordinate at;
    const char* chinese;
  } towns[] = {
      {"BR", "Sao Paulo", {-23.55, -46.64}, "圣保罗"},   {"BR", "São Paulo", {-23.55, -46.64}, "圣保罗"},
      {"CN", "Yancheng", {33.36, 120.16}, "盐城"},       {"JP", "Fukuoka", {33.59, 130.40}, "福冈"},
      {"MN", "Ulaanbaatar", {47.92, 106.92}, "乌兰巴托"}, {"MN", "Ulan Bator", {47.92, 106.92}, "乌兰巴托"},
      {"PW", "Melekeok", {7.50, 134.62}, "梅莱凯奥克"},  // the capital named after its region
      {"BR", "Guarulhos", {-23.46, -46.53}, ""},  // no Chinese of its own: a map does not write São Paulo over it
      {"KZ", "Astana", {51.18, 71.45}, "阿斯塔纳"},  // the table's "Nur-Sultan", at the same place
      {"CN", "Kunshan", {31.38, 120.95}, "昆山"},  {"JP", "Sendai", {38.27, 140.87}, "仙台"},
      {"MM", "Nay Pyi Taw", {19.75, 96.13}, "内比都"},
      {"CN", "Huzhou", {30.87, 120.09}, "湖州"},  // the table's "Chinese" for it is "Huchow"
      {"CN", "Yancheng", {45.0, 90.0}, ""},  // the name, far from that town: another place
      {"JP", "Fukuoka", {36.0, 140.0}, ""},
  };
  for (const auto& t : towns) {
    EXPECT_EQ(PlaceNames::chinese(t.country, QString::fromUtf8(t.english), t.at), QString::fromUtf8(t.chinese))
        << t.english << " " << t.at.latitude;
  }

  if (!hasWorldData()) GTEST_SKIP() << "marble-qt-data is not installed";
  const auto world = WorldData::load(WorldData::defaultDirectory());
  QStringList names;
  for (const Place& p : world->places()) names.push_back(p.name);
  for (const char* city : {"东京", "巴黎", "伦敦", "纽约", "上海", "北京", "圣保罗", "福冈", "盐城"}) {
    EXPECT_TRUE(names.contains(QString::fromUtf8(city))) << city;
  }
  EXPECT_FALSE(names.contains("Tokyo"));
  EXPECT_FALSE(names.contains("Huchow"));
}

TEST(BaseMap, TilesShowLandAndSeaWhereTheyAre) {
  if (!hasWorldData()) GTEST_SKIP() << "marble-qt-data is not installed";
  const auto world = WorldData::load(WorldData::defaultDirectory());
  ASSERT_TRUE(world->hasOutlines());
  ASSERT_FALSE(world->dayRelief().isNull());
  ASSERT_GT(world->places().size(), 10000u);
  struct Case {
    Coordinate at;
    bool land;
    int zoom;
  };
  const Case cases[] = {
      {{23, 12}, true, 3},      // Sahara
      {{0, -150}, false, 3},    // Pacific
      {{45, 87}, true, 6},      // Dzungaria
      {{31.07, 122.63}, false, 9},  // East China Sea off Shanghai (off the grid lines)
      {{31.23, 121.47}, true, 12},  // People's Square
      {{-25, 134}, true, 10},   // inland Australia
  };
  for (bool dark : {false, true}) {
    const MapPalette& palette = MapPalette::forAppearance(dark);
    for (const Case& c : cases) {
      TileKey key = tileOf(c.at, c.zoom);
      key.dark = dark;
      const QImage tile = WorldTileRenderer::render(world.get(), key);
      const QColor pixel = pixelAt(tile, c.at, key);
      auto distance = [&pixel](std::initializer_list<QColor> colours) {
        int best = 1000;
        for (const QColor& c : colours) {
          best = std::min(best, std::abs(pixel.red() - c.red()) + std::abs(pixel.green() - c.green()) +
                                    std::abs(pixel.blue() - c.blue()));
        }
        return best;
      };
      const bool looksLikeLand = distance({palette.land, palette.landGreen, palette.landBright}) <
                                 distance({palette.sea, palette.seaDeep, palette.seaShallow});
      EXPECT_EQ(looksLikeLand, c.land) << c.at.latitude << "," << c.at.longitude << " z" << c.zoom << " dark " << dark;
    }
  }
  // Without the data the map is a plain sea with a grid, not a failure.
  const QImage bare = WorldTileRenderer::render(nullptr, {3, 6, 3});
  EXPECT_EQ(bare.size(), QSize(256, 256));
  EXPECT_EQ(bare.pixelColor(1, 100), MapPalette::light().sea);
}

TEST(BaseMap, PlaceNamesNeverOverlapAtAnyLevel) {
  if (!hasWorldData()) GTEST_SKIP() << "marble-qt-data is not installed";
  PlaceLabels::prepareShared();
  PlaceLabels* labels = PlaceLabels::shared();
  ASSERT_TRUE(labels);
  size_t previous = 0;
  for (int z = 2; z <= 12; z += 2) {
    const Viewport view = Viewport::fromCamera({{31.23, 121.47}, Camera::altitudeForZoom(z + 0.99, 31.23, 800)}, QSizeF(1200, 800));
    const auto placed = labels->layout(view, false, 1);
    std::vector<QRectF> boxes;
    for (const auto& p : placed) boxes.push_back(QRectF(p.topLeft, p.image.size()).adjusted(3, 3, -3, -3));
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "z" << z;
    }
    EXPECT_GT(labels->placesAtLevel(z).size(), previous);  // more names as the map zooms in
    previous = labels->placesAtLevel(z).size();
  }
}

TEST(BaseMap, ASnapshotOfShanghaiIsARealPictureOfTheMap) {
  if (!hasWorldData()) GTEST_SKIP() << "marble-qt-data is not installed";
  {
#if defined(__SANITIZE_ADDRESS__)
    // The names' widths are measured once per process, on the thread that first needs them,
    // and Qt keeps the font face it opened for that thread until the process ends.
    __lsan::ScopedDisabler fontFacesStay;
#endif
    PlaceLabels::prepareShared();
  }
  SnapshotOptions options;
  options.camera = {{31.23, 121.47}, 20'000};
  options.size = QSize(1200, 800);
  MapSnapshotter snapshotter(options);
  const MapSnapshot shot = await(snapshotter.start());
  ASSERT_FALSE(shot.isNull()) << shot.error().toStdString();
  EXPECT_TRUE(shot.isFullyRendered());
  EXPECT_EQ(shot.image().size(), QSize(1200, 800));
  EXPECT_EQ(shot.pointFor({31.23, 121.47}), QPointF(600, 400));
  // Land paper at the centre, and more than one colour: the grid and the name of the city.
  const QImage image = shot.image().convertToFormat(QImage::Format_RGB32);
  const QColor middle = image.pixelColor(620, 300);
  EXPECT_LT(std::abs(middle.red() - MapPalette::light().land.red()) + std::abs(middle.blue() - MapPalette::light().land.blue()), 12);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 20);
  EXPECT_TRUE(MapSnapshotter::isCached(options, *TileCache::shared()));
  // Wider, over the estuary: sea and land both.
  options.camera.altitude = 400'000;
  const MapSnapshot wide = await(MapSnapshotter(options).start());
  const QPointF sea = wide.pointFor({31.0, 123.0});
  const QColor seaPixel = wide.image().pixelColor(sea.toPoint());
  EXPECT_GT(seaPixel.blue() - seaPixel.red(), 10);
}

// Far past the deepest level of its tiles (the offline world's stops at city scale) the map
// enlarges that level and keeps drawing it, with its pins on it, instead of going blank.
TEST(BaseMap, FarPastItsDeepestLevelTheMapEnlargesItsLastTiles) {
  // (Given a world of its own, it does not start measuring the place names in the background.)
  EXPECT_EQ(OfflineWorldProvider(std::make_shared<const WorldData>()).maximumZoom(), OfflineWorldProvider::kDetailZoom);
  auto provider = std::make_shared<FlatTileProvider>();
  provider->maxZoom = 6;
  provider->color = QColor(90, 140, 200);
  auto tiles = std::make_shared<TileCache>(provider);
  MapView map(nullptr, tiles);
  map.setAnimationsEnabled(false);
  map.resize(800, 600);
  map.setCamera({{31.23, 121.47}, 300}, false);
  auto pin = std::make_shared<Annotation>(Coordinate{31.2302, 121.4705});
  map.addAnnotation(pin);
  map.show();
  ASSERT_GT(map.zoomLevel(), 18);
  const auto centre = [&] { return map.grab().toImage().pixelColor(400, 300); };
  ASSERT_TRUE(runUntil([&] { return centre() == provider->color; })) << centre().name().toStdString();
  for (const TileKey& key : provider->requested) EXPECT_LE(key.z, 6);
  EXPECT_LT(map.pictureBytes(), qint64(64) << 20) << "the enlargement is of what shows, not of the whole tile";
  ASSERT_TRUE(map.viewFor(pin.get()));
  const QPointF at = map.pointFor(pin->coordinate());
  ASSERT_TRUE(QRectF(0, 0, 800, 600).contains(at));
  EXPECT_NE(map.grab().toImage().pixelColor((at - QPointF(0, 12)).toPoint()), provider->color) << "the pin is drawn";
}

TEST(BaseMap, SnapshotsGiveUpOnSlowTilesAndCanBeCancelled) {
  auto provider = std::make_shared<FlatTileProvider>();
  provider->answers = false;
  auto tiles = std::make_shared<TileCache>(provider);
  SnapshotOptions options;
  options.timeout = 150ms;
  const MapSnapshot late = await(MapSnapshotter(options, tiles).start());
  EXPECT_FALSE(late.isNull());  // drawn with what there was
  EXPECT_FALSE(late.isFullyRendered());
  EXPECT_TRUE(late.error().contains("timed out"));
  // Cancelled while it waits: no picture.
  options.timeout = 5s;
  MapSnapshotter waiting(options, tiles);
  auto task = waiting.start();
  QTimer::singleShot(50, [&waiting] { waiting.cancel(); });
  const MapSnapshot cancelled = await(std::move(task));
  EXPECT_TRUE(cancelled.isNull());
  EXPECT_EQ(cancelled.error(), "cancelled");
}
