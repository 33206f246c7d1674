// A raster tile server the user switched on, served from loopback: what it is asked and sent,
// what is kept, and how the map falls back to the offline world when the server is slow,
// failing or answering with something that is not a tile.

#include "MapTestSupport.h"

#include "EventLoop.h"
#include "FakeService.h"

#include "core/OutsideSources.h"
#include "core/Settings.h"
#include "mapcanvas/BaseMap.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/TileLayer.h"
#include "mapcanvas/TileServerProvider.h"
#include "mapcanvas/WorldData.h"

#include <QBuffer>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>

using namespace mapcanvas;
using namespace std::chrono_literals;

namespace {

QByteArray picture(QSize size, QColor color, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

const QColor kPaper(242, 239, 233);  // the land of a light street map

FakeService::Reply tile(std::chrono::milliseconds delay = 0ms) {
  return {200, picture({256, 256}, kPaper), delay, "image/png"};
}

// A loopback tile server answering every "tiles/…" with `reply`, and a folder for the tiles kept.
struct LoopbackTiles {
  FakeService server;
  QTemporaryDir disk;
  std::shared_ptr<TileServerProvider> provider;
  std::shared_ptr<TileCache> cache;
  QObject view;

  explicit LoopbackTiles(FakeService::Reply reply, std::chrono::milliseconds timeout = 6s) {
    answer(std::move(reply));
    provider = std::make_shared<TileServerProvider>(config(timeout));
    cache = std::make_shared<TileCache>(provider);
  }
  void answer(FakeService::Reply reply) {
    server.onOther([reply](const FakeService::Request& r) -> std::optional<FakeService::Reply> {
      if (r.path.startsWith("tiles/")) return reply;
      return std::nullopt;
    });
  }
  QString urlTemplate() const { return server.baseUrl().toString() + "/tiles/{z}/{x}/{y}.png"; }
  TileServerProvider::Config config(std::chrono::milliseconds timeout = 6s) const {
    TileServerProvider::Config c;
    c.urlTemplate = urlTemplate();
    c.attribution = "© Loopback";
    c.cacheDirectory = disk.path();
    c.idleTimeout = timeout;
    c.wholeTimeout = timeout;
    return c;
  }
  int tileRequests() const {
    const auto all = server.requests();
    return int(std::count_if(all.begin(), all.end(), [](const auto& r) { return r.path.startsWith("tiles/"); }));
  }
  // Waits until every key is held or has failed.
  bool settled(TileCache& c, const std::vector<TileKey>& keys) {
    return runUntil([&] {
      return std::all_of(keys.begin(), keys.end(), [&](const TileKey& k) { return c.contains(k) || c.failure(k); });
    });
  }
};

std::vector<TileKey> someTiles(int count, int z = 5) {
  std::vector<TileKey> keys;
  for (int i = 0; i < count; ++i) keys.push_back({z, 10 + i, 12});
  return keys;
}

int lightness(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2).lightness(); }

}  // namespace

// Two requests at a time, each the tile's address and the program's name alone: no cookie the
// server set, no language, no referrer, no token of the local service. What came is kept on
// disk, so another run draws the same tiles without asking; dark tiles come from the same file.
TEST(TileServer, AsksTwoAtATimeSendingNothingButTheTileAndKeepsWhatCame) {
  auto first = tile(60ms);
  first.headers = {{"Set-Cookie", "visitor=abc; Path=/"}};
  LoopbackTiles tiles(first);
  const auto keys = someTiles(6);
  tiles.cache->want(&tiles.view, keys);
  ASSERT_TRUE(tiles.settled(*tiles.cache, keys));
  for (const TileKey& k : keys) ASSERT_TRUE(tiles.cache->contains(k)) << k.toString().toStdString();
  EXPECT_EQ(tiles.server.peakConcurrency(), 2);
  EXPECT_EQ(tiles.cache->tile(keys[0]).pixelColor(128, 128), kPaper);
  QStringList paths;
  for (const FakeService::Request& r : tiles.server.requests()) {
    paths << r.path;
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.query.isEmpty());
    EXPECT_TRUE(r.headers.value("user-agent").startsWith("Orvane/")) << r.headers.value("user-agent").toStdString();
    EXPECT_EQ(r.headers.value("accept-language"), "*");
    for (const char* never : {"cookie", "referer", "x-orvane-token", "authorization"}) {
      EXPECT_FALSE(r.headers.contains(never)) << never;
    }
  }
  paths.sort();
  EXPECT_EQ(paths, QStringList({"tiles/5/10/12.png", "tiles/5/11/12.png", "tiles/5/12/12.png", "tiles/5/13/12.png",
                                "tiles/5/14/12.png", "tiles/5/15/12.png"}));

  // Written to disk after they are drawn.
  ASSERT_TRUE(runUntil([&] { return QDir(tiles.disk.path()).entryList({"*.tile"}, QDir::Files).size() == 6; }));
  tiles.server.clearRequests();
  TileCache again(std::make_shared<TileServerProvider>(tiles.config()));
  std::vector<TileKey> withDark = keys;
  withDark.push_back({5, 10, 12, 1, true});
  again.want(&tiles.view, withDark);
  ASSERT_TRUE(tiles.settled(again, withDark));
  EXPECT_EQ(tiles.tileRequests(), 0);
  EXPECT_EQ(again.tile(keys[3]).pixelColor(10, 10), kPaper);
  EXPECT_LT(lightness(again.tile(withDark.back())), 60) << "a night map, not the day tile";
}

// Whatever goes wrong, the tile fails (and the map draws the offline world there); nothing that
// is not a tile is kept; a stale tile on disk still serves when the server fails.
TEST(TileServer, ErrorsAndPicturesThatAreNoTileFailAndAreNeverKept) {
  struct Case {
    const char* what;
    FakeService::Reply reply;
    QString said;  // the kind of failure, as the map says it
  };
  const Case cases[] = {
      {"not found", {404, "no such tile", 0ms, "text/plain"}, "瓦片服务回答 HTTP 404"},
      {"server error", {503, "busy", 0ms, "text/plain"}, "瓦片服务回答 HTTP 503"},
      {"a web page", {200, "<html><body>rate limited</body></html>", 0ms, "text/html"}, "瓦片服务的回答不是地图瓦片"},
      {"a picture of another shape", {200, picture({300, 200}, Qt::red), 0ms, "image/png"}, "瓦片服务的回答不是地图瓦片"},
      {"a one-pixel picture", {200, picture({1, 1}, Qt::red, "GIF"), 0ms, "image/gif"}, "瓦片服务的回答不是地图瓦片"},
  };
  for (const Case& c : cases) {
    LoopbackTiles tiles(c.reply);
    const TileKey key{6, 20, 20};
    tiles.cache->want(&tiles.view, {key});
    ASSERT_TRUE(tiles.settled(*tiles.cache, {key})) << c.what;
    EXPECT_FALSE(tiles.cache->contains(key)) << c.what;
    EXPECT_EQ(tiles.cache->failure(key), c.said) << c.what;
    EXPECT_TRUE(QDir(tiles.disk.path()).entryList(QDir::Files).isEmpty()) << c.what << ": nothing kept";
  }

  // Kept a while ago, stale now, asked for again; the server fails, the old tile is drawn.
  LoopbackTiles tiles(tile());
  tiles.cache->want(&tiles.view, {{4, 3, 3}});
  ASSERT_TRUE(runUntil([&] { return tiles.cache->contains({4, 3, 3}); }));
  ASSERT_TRUE(runUntil([&] { return !QDir(tiles.disk.path()).entryList(QDir::Files).isEmpty(); }));
  auto stale = tiles.config();
  stale.freshFor = std::chrono::hours(0);
  tiles.answer({500, "down", 0ms, "text/plain"});
  TileCache later(std::make_shared<TileServerProvider>(stale));
  later.want(&tiles.view, {{4, 3, 3}});
  ASSERT_TRUE(tiles.settled(later, {{4, 3, 3}}));
  EXPECT_EQ(later.tile({4, 3, 3}).pixelColor(5, 5), kPaper);
  EXPECT_EQ(tiles.tileRequests(), 2) << "asked again, since it was stale";
}

// A server that does not answer in time fails its tile, and is then left alone for a while:
// the next tiles fail at once, without a request, and the map stays on the offline world.
TEST(TileServer, ASlowServerTimesOutAndIsLeftAloneForAWhile) {
  LoopbackTiles tiles(tile(600ms), 150ms);
  tiles.cache->want(&tiles.view, {{7, 1, 1}});
  ASSERT_TRUE(tiles.settled(*tiles.cache, {{7, 1, 1}}));
  EXPECT_EQ(tiles.cache->failure({7, 1, 1}), "瓦片服务没有及时回答");
  const int asked = tiles.tileRequests();
  EXPECT_EQ(asked, 1);
  const auto more = someTiles(4, 7);
  tiles.cache->want(&tiles.view, more);
  ASSERT_TRUE(tiles.settled(*tiles.cache, more));
  // Left alone, they fail for the reason it was left alone.
  for (const TileKey& k : more) EXPECT_EQ(tiles.cache->failure(k), "瓦片服务没有及时回答");
  EXPECT_EQ(tiles.tileRequests(), asked);
}

// A server nobody listens for refuses the connection: the tiles fail saying it cannot be reached
// and why, and so do the next ones, left alone without a request.
TEST(TileServer, AServerThatRefusesIsSaidToBeOutOfReach) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  TileServerProvider::Config config;
  config.urlTemplate = QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(port);
  TileCache cache(std::make_shared<TileServerProvider>(config));
  QObject view;
  const auto keys = someTiles(3, 6);
  cache.want(&view, keys);
  ASSERT_TRUE(runUntil([&] {
    return std::all_of(keys.begin(), keys.end(), [&](const TileKey& k) { return cache.failure(k).has_value(); });
  }));
  for (const TileKey& k : keys) EXPECT_EQ(cache.failure(k), "瓦片服务无法连接（未能连接到服务器）");
}

// Where the server's tiles fail, the map draws the offline world's in their place and tells its
// delegate the loading failed, so playback shows its tile banner; the snapshot does the same
// and is not taken for a whole picture.
TEST(TileServer, TheMapDrawsTheOfflineWorldWhereTheServerFails) {
  LoopbackTiles tiles({500, "down", 0ms, "text/plain"});
  auto offline = std::make_shared<FlatTileProvider>();
  offline->color = QColor(200, 190, 170);
  tiles.cache->setFallback(std::make_shared<TileCache>(offline));
  RecordingDelegate delegate;
  MapView map(nullptr, tiles.cache);
  map.setDelegate(&delegate);
  map.setAnimationsEnabled(false);
  map.setDarkAppearance(false);
  map.resize(800, 600);
  map.setCamera({{31.23, 121.47}, 20'000}, false);
  map.show();
  ASSERT_TRUE(runUntil([&] { return delegate.events.contains("didFinishRendering(false)"); }));
  EXPECT_TRUE(delegate.events.contains("didFailLoading"));
  EXPECT_FALSE(delegate.events.contains("didFinishRendering(true)"));
  const auto centre = [&] { return map.grab().toImage().pixelColor(400, 300); };
  ASSERT_TRUE(runUntil([&] { return centre() == offline->color; })) << centre().name().toStdString();
  // Over the credit, why the map is not the server's, as the offline note says what it lacks.
  EXPECT_EQ(map.footnote(), "瓦片服务回答 HTTP 500 · 缺失的瓦片以离线底图代替\n© Loopback");
  // A source that does not answer has no detail to fly into: the offline map's deepest is all
  // there is (a fly-in ending deeper ends on an empty field).
  offline->maxZoom = OfflineWorldProvider::kDetailZoom;
  EXPECT_FALSE(tiles.cache->isAnswering());
  EXPECT_EQ(tiles.cache->reachableDetailZoom(), OfflineWorldProvider::kDetailZoom);

  SnapshotOptions options;
  options.camera = {{31.23, 121.47}, 20'000};
  options.size = QSize(320, 240);
  options.showsPlaceLabels = false;
  const MapSnapshot shot = await(MapSnapshotter(options, tiles.cache).start());
  ASSERT_FALSE(shot.isNull());
  EXPECT_FALSE(shot.isFullyRendered());
  EXPECT_EQ(shot.image().pixelColor(160, 120), offline->color);
  EXPECT_FALSE(shot.sourceId().isEmpty());
  EXPECT_EQ(shot.attribution(), "© Loopback");
}

// Where only some of the server's tiles fail, the offline map shows in their place alone, with
// its city names there and nowhere else, and the map says why above the credit; deeper than the
// offline map's detail it says too that the offline map has no streets there.
TEST(TileServer, WhereSomeTilesFailTheOfflineMapShowsThereAndTheMapSaysWhy) {
  auto server = std::make_shared<FlatTileProvider>();
  server->color = QColor(90, 160, 220);
  server->credit = QStringLiteral("© Flat");
  server->fails = [](const TileKey& key) { return key.x % 2 == 0; };
  auto offline = std::make_shared<FlatTileProvider>();
  offline->color = QColor(200, 190, 170);
  offline->maxZoom = OfflineWorldProvider::kDetailZoom;
  auto cache = std::make_shared<TileCache>(server);
  cache->setFallback(std::make_shared<TileCache>(offline));
  MapView map(nullptr, cache);
  map.setAnimationsEnabled(false);
  map.setDarkAppearance(false);
  map.setShowsPlaceLabels(false);  // where the names go is looked at through offlineNamesArea
  map.resize(800, 600);
  map.show();
  struct Case {
    double altitude;
    QString note;
  };
  const Case cases[] = {
      {2'000, "scripted failure · 缺失的瓦片以离线底图代替（这个比例下没有街道）\n© Flat"},
      {200'000, "scripted failure · 缺失的瓦片以离线底图代替\n© Flat"},
  };
  for (const Case& c : cases) {
    map.setCamera({{31.23, 121.47}, c.altitude}, false);
    ASSERT_TRUE(runUntil([&] { return map.footnote() == c.note; })) << map.footnote().toStdString();
    // Its tiles answer, some of them: its own detail.
    if (cache->isAnswering()) { EXPECT_EQ(cache->reachableDetailZoom(), server->maximumZoom()); }
    const QRegion failing = TileLayer::failingArea(map.viewport(), *cache, 1, false);
    ASSERT_FALSE(failing.isEmpty());
    EXPECT_LT(failing.boundingRect().width() * failing.boundingRect().height(), 800 * 600) << "only some of them";
    const QImage frame = map.grab().toImage();
    int checked = 0;
    for (int y = 20; y < 560; y += 37) {
      for (int x = 20; x < 780; x += 41) {
        const QPoint p(x, y);
        // Away from the edges of tiles, where the filtering blends the two.
        if (failing.contains(p) != failing.contains(p + QPoint(3, 0)) || failing.contains(p) != failing.contains(p - QPoint(3, 0))) continue;
        EXPECT_EQ(frame.pixelColor(p), failing.contains(p) ? offline->color : server->color) << x << "," << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(TileLayer::offlineNamesArea(map.viewport(), *cache, 1, false,
                                          TileLayer::coverage(map.viewport(), *cache, 1, false)),
              failing);
  }
}

// The program's maps follow the settings: off by default, the offline world; switched on with a
// template, the server's tiles with its credit in the corner; an address that is not a tile
// template leaves the offline map in place. Deeper than the offline map's detail, it says so.
TEST(TileServer, TheProgramsMapsFollowTheSwitchInTheSettings) {
  {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler fontFacesStay;  // Qt keeps the face it opened for the measuring thread
#endif
    // The offline map measures its place names once per process; done here, not in the
    // background while the process ends.
    PlaceLabels::prepareShared();
  }
  FakeService server;
  server.onOther([](const FakeService::Request& r) -> std::optional<FakeService::Reply> {
    if (r.path.startsWith("tiles/")) return tile();
    return std::nullopt;
  });
  Settings& settings = Settings::shared();
  BaseMap& base = BaseMap::shared();
  ASSERT_FALSE(base.isTileServer()) << "off by default";
  MapView map;
  map.setAnimationsEnabled(false);
  map.setDarkAppearance(false);
  map.resize(640, 480);
  map.setCamera({{31.23, 121.47}, 3'000'000}, false);
  map.show();
  EXPECT_EQ(&map.tileCache(), TileCache::shared().get());
  EXPECT_EQ(map.footnote(), "");
  map.setCamera({{31.23, 121.47}, 2'000}, false);
  EXPECT_EQ(map.footnote(), OfflineWorldProvider(std::make_shared<const WorldData>()).detailNote());

  const QString urlTemplate = server.baseUrl().toString() + "/tiles/{z}/{x}/{y}.png";
  settings.setValue(OutsideSources::kMapTilesTemplate, urlTemplate);
  EXPECT_FALSE(base.isTileServer()) << "an address alone switches nothing on";
  settings.setValue(OutsideSources::kMapTilesSwitch, true);
  ASSERT_TRUE(base.isTileServer());
  EXPECT_EQ(&map.tileCache(), base.tiles().get());
  EXPECT_EQ(map.footnote(), "地图瓦片：127.0.0.1") << "the host when no credit was given";
  ASSERT_TRUE(runUntil([&] {
    const auto asked = server.requests();
    return std::any_of(asked.begin(), asked.end(), [](const auto& r) { return r.path.startsWith("tiles/"); });
  }));
  settings.setValue(OutsideSources::kMapTilesAttribution, "© Loopback 贡献者");
  EXPECT_EQ(map.footnote(), "© Loopback 贡献者");

  settings.setValue(OutsideSources::kMapTilesTemplate, server.baseUrl().toString() + "/tiles/{z}/{x}.png");
  EXPECT_FALSE(base.isTileServer()) << "a template without {y}";
  EXPECT_EQ(&map.tileCache(), TileCache::shared().get());
  settings.setValue(OutsideSources::kMapTilesTemplate, urlTemplate);
  EXPECT_TRUE(base.isTileServer());
  settings.setValue(OutsideSources::kMapTilesSwitch, false);
  EXPECT_FALSE(base.isTileServer());
  EXPECT_EQ(&map.tileCache(), TileCache::shared().get());
  for (const QString& key : {OutsideSources::kMapTilesSwitch, OutsideSources::kMapTilesTemplate,
                             OutsideSources::kMapTilesAttribution}) {
    settings.remove(key);
  }
}
