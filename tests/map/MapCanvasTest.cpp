/*
 * Puts a real NativeMapCanvas on flat test tiles and drives it through one input struct. A test
 * changes fields of the input, calls apply, then reads the MapPerf counters, the map's pins and
 * overlays, or the pixels of a grab. Pin views and overlay renderers come into being as the map
 * lays out and draws, so tests that inspect them grab first. Camera moves, tile answers and
 * signals may need the event loop, which is why those tests wait with runUntil or drain events.
 */
#include "MapCanvasTestSupport.h"

#include "map/GlowingFlightArcRenderer.h"
#include "map/MapCurvedArcBuilder.h"
#include "map/MapGeometry.h"
#include "map/MapPerf.h"
#include "map/MapTileReadinessTracker.h"
#include "map/NativeMapCanvas.h"
#include "map/PhotoHeatmapOverlay.h"
#include "map/PhotoMapPinView.h"

#include "EventLoop.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mapcanvas;
using maptest::photoAt;
using maptest::tripOf;

namespace {

std::uint64_t count(const char* name) { return MapPerf::countForTesting(QString::fromLatin1(name)); }

// The members stand in the order the canvas needs: it takes the tile cache and the address of the
// loader, so both are built before it and destroyed after it.
struct Canvas {
  QTemporaryDir dir;
  std::shared_ptr<FlatTiles> tiles = std::make_shared<FlatTiles>();
  PhotoMapBubblePinLoader loader;
  NativeMapCanvas canvas{nullptr, FlatTiles::cache(tiles), &loader};
  MapCanvasInput input;

  explicit Canvas(Coordinate center = {31.23, 121.47}, double altitude = 60'000) {
    MapPerf::configureForTesting(true, dir.filePath("perf.log"));
    canvas.mapView().setAnimationsEnabled(false);
    canvas.mapView().setDarkAppearance(false);
    canvas.resize(800, 600);
    canvas.mapView().setCamera({center, altitude}, false);
    canvas.show();
    QApplication::processEvents();
    // The revision vouches for the contents of the lists. A test that edits a photo in place has
    // to set a new one for the edit to be noticed, while a list of another length is noticed
    // without it.
    input.indexRevision = QUuid::createUuid();
    input.usePhotoBubbles = false;
  }
  // The body runs before the members are destroyed, so the folder of the log still exists here.
  ~Canvas() { MapPerf::configureForTesting(false, dir.filePath("perf.log")); }
  void apply() { canvas.apply(input); }
  MapView& map() { return canvas.mapView(); }
  MapCanvasCoordinator& coordinator() { return canvas.coordinator(); }
  // Lays out the pins first, then lets the timers deliver, and only then draws; in another order
  // the picture could lack tiles or pins. RGB32 leaves no alpha to upset the colour checks.
  QImage grab() {
    map().layoutAnnotationsNow();
    drainEvents();  // tiles and pin views come on zero-time timers
    return map().grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// Shanghai photos spread over some kilometres, in two trips.
std::vector<MapPhotoPoint> cityPhotos(int n, double spreadKm = 30) {
  std::vector<MapPhotoPoint> out;
  for (int i = 0; i < n; ++i) {
    // Fills a grid column by column, seven photos northwards in each, with about 111 km to a
    // degree of latitude and 95 km to one of longitude here. At 30 km the step is 30 / 7, about
    // 4.3 km. The index doubles as the minutes, so the photos are dated in order.
    out.push_back(photoAt(QString("/p/%1.jpg").arg(i), 31.23 + (i % 7) * spreadKm / 7 / 111.0,
                          121.47 + (i / 7) * spreadKm / 7 / 95.0, i));
  }
  return out;
}

// Keeps the order of the map's overlays and skips those with another renderer or none, as the cast
// then gives null. Call it after a grab; the pointers are borrowed from the map.
std::vector<GlowingFlightArcRenderer*> arcRenderers(Canvas& c) {
  std::vector<GlowingFlightArcRenderer*> out;
  for (const OverlayPtr& o : c.map().overlays()) {
    if (auto* r = dynamic_cast<GlowingFlightArcRenderer*>(c.map().rendererFor(o.get()))) out.push_back(r);
  }
  return out;
}

// Counts matching pixels in a square of 2 * radius + 1 a side, 49 for the default radius. Pixels
// off the image are skipped, so a count of 0 also results when the place is out of view.
int near(const QImage& image, QPointF at, const std::function<bool(QColor)>& match, int radius = 3) {
  int hits = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p = (at + QPointF(dx, dy)).toPoint();
      if (image.rect().contains(p) && match(image.pixelColor(p))) ++hits;
    }
  }
  return hits;
}

}  // namespace

TEST(NativeMapCanvas, FirstUpdateAddsEverythingAndARepeatNothing) {
  Canvas c;
  const auto photos = cityPhotos(20);
  c.input.photos = photos;
  c.input.trips = {tripOf("t1", {photos.begin(), photos.begin() + 10}), tripOf("t2", {photos.begin() + 10, photos.end()}),
                   tripOf("single", {photos.front()})};
  c.apply();
  EXPECT_EQ(count("annotationAdds"), 20u);
  EXPECT_EQ(count("overlayRebuilds"), 1u);
  EXPECT_EQ(c.map().annotations().size(), 20u);
  EXPECT_EQ(c.map().overlays().size(), 2u);  // routes: one arc per trip of two photos or more

  const auto overlays = c.map().overlays();
  for (int i = 0; i < 3; ++i) c.apply();
  EXPECT_EQ(count("annotationAdds"), 20u);
  EXPECT_EQ(count("annotationRemoves"), 0u);
  EXPECT_EQ(count("overlayRebuilds"), 1u);
  // One join for each of the four applies: a repeat still works out its signature, and finding it
  // unchanged is what spares the rest.
  EXPECT_EQ(count("signatureJoins"), 4u);
  EXPECT_EQ(c.map().overlays(), overlays);

  // The same lists under a new revision: a full diff without adds, and one rebuild.
  c.input.indexRevision = QUuid::createUuid();
  c.input.photos[5].latitude += 0.01;
  c.apply();
  EXPECT_EQ(count("annotationAdds"), 20u);
  EXPECT_EQ(count("overlayRebuilds"), 2u);
  // The photo kept its path, so its pin was found again and moved, which is why no add was
  // counted.
  EXPECT_DOUBLE_EQ(c.coordinator().pinFor("/p/5.jpg")->coordinate().latitude, c.input.photos[5].latitude);
  // Inside changes under the same revision go unseen.
  c.input.photos[6].latitude += 0.01;
  c.apply();
  EXPECT_EQ(count("overlayRebuilds"), 2u);
  // One more photo: one add.
  c.input.photos.push_back(photoAt("/p/new.jpg", 31.3, 121.5));
  c.apply();
  EXPECT_EQ(count("annotationAdds"), 21u);
  EXPECT_EQ(c.coordinator().pinCount(), 21);
}

TEST(NativeMapCanvas, SelectionRestylesWithoutRebuilding) {
  Canvas c;
  const auto photos = cityPhotos(20);
  c.input.photos = photos;
  c.input.trips = {tripOf("t1", {photos.begin(), photos.begin() + 10}), tripOf("t2", {photos.begin() + 10, photos.end()})};
  c.apply();
  c.grab();  // renderers are made when the map draws
  auto arcs = arcRenderers(c);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_FALSE(arcs[0]->isSelectedTrip() || arcs[1]->isSelectedTrip());
  c.input.selectedTripID = "t2";
  c.apply();
  // No rebuild means that the renderers fetched above are still the ones on the map, so they can
  // be asked again after each apply.
  EXPECT_EQ(count("overlayRebuilds"), 1u);
  EXPECT_FALSE(arcs[0]->isSelectedTrip());
  EXPECT_TRUE(arcs[1]->isSelectedTrip());
  EXPECT_NEAR(c.coordinator().currentTripAltitude(), MapGeometry::altitude(c.input.trips[1].photos, 1.9), 1e-6);
  c.input.selectedTripID.reset();
  c.apply();
  EXPECT_FALSE(arcs[1]->isSelectedTrip());
  // Clearing the selection leaves the altitude of the trip selected last in place.
  EXPECT_NEAR(c.coordinator().currentTripAltitude(), MapGeometry::altitude(c.input.trips[1].photos, 1.9), 1e-6);

  c.input.selectedPhotoID = "/p/3.jpg";
  c.apply();
  // Three changes so far: trip on, trip off, photo 3. The first apply, with nothing selected, adds
  // none.
  EXPECT_EQ(count("selectionRefreshes"), 3u);
  c.map().setCamera({{photos[3].latitude, photos[3].longitude}, 600}, false);  // close enough to stand alone
  c.grab();
  auto* view = dynamic_cast<PhotoMapPinView*>(c.map().viewFor(c.coordinator().pinFor("/p/3.jpg").get()));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isSelectedPin());
  c.input.selectedPhotoID = "/p/4.jpg";
  c.apply();
  // The view is not fetched again: the same object has to lose its selected look.
  EXPECT_FALSE(view->isSelectedPin());
  // Bubbles on: every pin restyles.
  c.input.usePhotoBubbles = true;
  c.apply();
  EXPECT_TRUE(view->isBubble());
}

TEST(NativeMapCanvas, GestureHoldsContentBackButNotTheLayerMode) {
  Canvas c;
  const auto photos = cityPhotos(10);
  c.input.photos = photos;
  c.input.trips = {tripOf("t1", photos)};
  c.apply();
  // The test calls the map's callbacks itself; false says that the change is not an animated one,
  // which the coordinator takes for the user's hand.
  c.coordinator().regionWillChange(c.map(), false);  // the user starts dragging
  ASSERT_TRUE(c.coordinator().isUserGesturing());
  c.input.photos.push_back(photoAt("/p/a.jpg", 31.4, 121.6));
  c.apply();
  c.input.photos.push_back(photoAt("/p/b.jpg", 31.41, 121.6));
  c.apply();
  EXPECT_EQ(c.map().annotations().size(), 10u);
  EXPECT_EQ(count("overlayRebuilds"), 1u);
  c.coordinator().regionDidChange(c.map(), false);
  // The end of the gesture brings in what was held, without another apply. Both photos arrive, 10
  // + 2 pins, and the two held applies cost a single rebuild.
  EXPECT_EQ(c.map().annotations().size(), 12u);
  EXPECT_EQ(count("annotationAdds"), 12u);
  EXPECT_EQ(count("overlayRebuilds"), 2u);

  // A new layer mode applies at once, mid-gesture: the arc goes, the glow comes.
  c.coordinator().regionWillChange(c.map(), false);
  c.input.visualLayerMode = MapVisualLayerMode::heatmap;
  c.apply();
  ASSERT_EQ(c.map().overlays().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<PhotoHeatmapOverlay>(c.map().overlays().front()));
  c.coordinator().regionDidChange(c.map(), false);
  // Both: the glow first, under the arc.
  c.input.visualLayerMode = MapVisualLayerMode::both;
  c.apply();
  ASSERT_EQ(c.map().overlays().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<PhotoHeatmapOverlay>(c.map().overlays().front()));
  EXPECT_EQ(c.map().overlays().back()->title(), "t1");
  // Heatmap with no photos: no pins, no glow.
  c.input.visualLayerMode = MapVisualLayerMode::heatmap;
  c.input.photos.clear();
  c.input.trips.clear();
  c.apply();
  EXPECT_TRUE(c.map().annotations().empty());
  EXPECT_TRUE(c.map().overlays().empty());
}

TEST(NativeMapCanvas, CameraMovesOncePerTokenAndZoomsByTheFactors) {
  Canvas c;
  const MapCameraMove move({35.0, 139.0}, 5000, 0, 0, 0);
  c.input.cameraMove = move;
  // Each apply carries the same move and so the same token, as every canvas update would until the
  // page sets another.
  for (int i = 0; i < 50; ++i) c.apply();
  EXPECT_NEAR(c.map().camera().center.latitude, 35.0, 1e-6);
  c.map().setCamera({{31.23, 121.47}, 60'000}, false);
  c.apply();  // same token: nothing
  EXPECT_NEAR(c.map().camera().center.latitude, 31.23, 1e-6);
  // A new token to the camera applied last, with another pitch: no move either.
  c.input.cameraMove = MapCameraMove({35.0, 139.0}, 5000.5, 30, 0, 0);
  c.apply();
  // The map shows Shanghai by now, so the new move is compared with the camera applied last, not
  // with the one on screen. Half a metre of altitude does not make it another camera.
  EXPECT_NEAR(c.map().camera().center.latitude, 31.23, 1e-6);
  // The first move did reach the map, yet the count is 0: a move set at once is not counted here,
  // unlike the one through the animator below.
  EXPECT_EQ(count("cameraCalls"), 0u);
  // Short moves set at once without a floor; others go through the animator at 60 m at least.
  c.input.cameraMove = MapCameraMove({35.0, 139.0}, 30, 0, 0, 0.06);
  c.apply();
  drainEvents();
  EXPECT_EQ(count("cameraCalls"), 1u);
  EXPECT_GE(c.map().camera().altitude, 59);  // the floor, or the map's deepest zoom

  c.input.cameraMove.reset();
  c.map().setCamera({{31.23, 121.47}, 1000}, false);
  c.input.zoomCommand = MapZoomCommand(MapZoomDirection::zoomIn);
  c.apply();
  // The second apply must not zoom again: one step takes 1000 to 520, two would take it to about
  // 270.
  c.apply();
  ASSERT_TRUE(runUntil([&] { return !c.map().isAnimating(); }));
  EXPECT_NEAR(c.map().camera().altitude, 520, 15);
  c.input.zoomCommand = MapZoomCommand(MapZoomDirection::reset);
  c.apply();
  ASSERT_TRUE(runUntil([&] { return !c.map().isAnimating(); }));
  EXPECT_NEAR(c.map().camera().altitude / 30'000'000, 1, 0.1);
}

TEST(NativeMapCanvas, PinsAndArcsLandWherePointForSays) {
  // The centre lies midway between the two photos, so both pins and the arc are in view.
  Canvas c({31.5, 121.5}, 150'000);
  const auto a = photoAt("/p/a.jpg", 31.3, 121.2), b = photoAt("/p/b.jpg", 31.7, 121.8);
  c.input.photos = {a, b};
  c.input.trips = {tripOf("t", {a, b})};
  c.input.selectedTripID = "t";
  c.apply();
  const QImage image = c.grab();
  // Both colour tests compare channels, so the grey of the flat tiles, with equal red, green and
  // blue, can match neither.
  auto teal = [](QColor px) { return px.blue() > px.red() + 60 && px.green() > px.red() + 60; };
  const QPointF pa = c.map().pointFor({a.latitude, a.longitude}), pb = c.map().pointFor({b.latitude, b.longitude});
  EXPECT_GT(near(image, pa, teal), 10);
  EXPECT_GT(near(image, pb, teal), 10);
  // The arc's middle bows north of the chord's and is amber; the chord's own middle is left bare.
  const auto arc = MapCurvedArcBuilder::curvedMapPoints({a.coordinate(), b.coordinate()});
  const QPointF mid = c.map().pointForMapPoint(arc[10]);
  auto amber = [](QColor px) { return px.red() > px.blue() + 40 && px.red() > 200; };
  EXPECT_GT(near(image, mid, amber, 4), 2);
  // Screen y grows downwards, so a smaller y is further north; the bow has to be more than 5
  // pixels.
  EXPECT_LT(mid.y(), (pa.y() + pb.y()) / 2 - 5);
  EXPECT_EQ(near(image, (pa + pb) / 2, amber, 2), 0);
}

TEST(NativeMapCanvas, ClickOnAClusterSelectsItsFirstPhotoAndLeavesNothingSelected) {
  Canvas c({31.23, 121.47}, 2'000'000);
  // Five photos fill one column in steps of 1/7 km, so the last is some 570 m from the first and
  // all share one cluster at this altitude.
  auto photos = cityPhotos(5, 1);
  c.input.photos = photos;
  c.apply();
  std::optional<MapPhotoPoint> chosen;
  QObject::connect(&c.canvas, &NativeMapCanvas::photoSelected, [&](const MapPhotoPoint& p) { chosen = p; });
  c.grab();
  const auto shown = c.map().displayedAnnotations();
  ASSERT_EQ(shown.size(), 1u);
  c.map().selectAnnotation(shown.front(), false);
  c.coordinator().didSelect(c.map(), *c.map().viewFor(shown.front().get()));
  // The signal may come on a later turn of the event loop, so the choice is awaited.
  ASSERT_TRUE(runUntil([&] { return chosen.has_value(); }));
  EXPECT_EQ(chosen->filePath, photos.front().filePath);
  EXPECT_EQ(c.map().selectedAnnotation(), nullptr);
}

TEST(NativeMapCanvas, OddPlacesAndACrowdedCityDrawOnTheCanvas) {
  Canvas c({0, 0}, 20'000'000);
  c.input.visualLayerMode = MapVisualLayerMode::both;
  c.input.photos = {photoAt("/o/origin.jpg", 0, 0), photoAt("/o/north.jpg", 90, 10), photoAt("/o/south.jpg", -90, -10),
                    photoAt("/o/fiji.jpg", -17.7, 178.4), photoAt("/o/samoa.jpg", -13.8, -171.8)};
  c.input.trips = {tripOf("pacific", {c.input.photos[3], c.input.photos[4]}),
                   tripOf("poles", {c.input.photos[0], c.input.photos[1], c.input.photos[2]}),
                   tripOf("one", {c.input.photos[0]})};
  c.apply();
  EXPECT_FALSE(c.grab().isNull());
  // The Pacific arc spans a few degrees, not the world.
  for (const OverlayPtr& o : c.map().overlays()) {
    if (o->title() == "pacific") {
      // A twentieth of the world is 18 degrees of longitude. From 178.4 to -171.8 it is 9.8
      // degrees across the 180th meridian, but 350.2 the other way round, which would fail.
      EXPECT_LT(o->boundingMapRect().width, kWorldSize / 20);
    }
  }

  // 100,000 photos in one city.
  std::vector<MapPhotoPoint> crowd;
  crowd.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    // A grid of 317 rows, 0.0003 degrees apart, covers about 0.095 degrees each way, and the
    // camera below looks at its middle.
    crowd.push_back(photoAt(QString("/c/%1.jpg").arg(i), 31.2 + (i % 317) * 0.0003, 121.4 + (i / 317) * 0.0003));
  }
  c.input.photos = crowd;
  c.input.trips = {tripOf("crowd", crowd)};
  c.input.indexRevision = QUuid::createUuid();
  c.apply();
  c.map().setCamera({{31.25, 121.45}, 20'000}, false);
  EXPECT_FALSE(c.grab().isNull());
  EXPECT_EQ(c.coordinator().pinCount(), 100'000);
  // Every photo keeps its pin in the coordinator; clustering and the view's bounds keep down what
  // is displayed.
  EXPECT_LT(c.map().displayedAnnotations().size(), 2000u);
}

TEST(NativeMapCanvas, MapEventsReachTheTrackerAndThePage) {
  Canvas c;
  MapTileReadinessTracker tracker;
  c.canvas.setTileTracker(&tracker);
  std::optional<MapCoordinate> ready;
  QObject::connect(&c.canvas, &NativeMapCanvas::mapReady, [&](MapCoordinate at) { ready = at; });
  c.map().setCamera({{30.0, 120.0}, 80'000}, false);
  ASSERT_TRUE(runUntil([&] { return ready.has_value(); }));
  EXPECT_NEAR(ready->latitude, 30.0, 0.01);
  ASSERT_TRUE(runUntil([&] { return tracker.isRecentlyReady({30.0, 120.0}, 80'000); }));
  // Offline tiles: the tracker's banner says so.
  c.tiles->fail = true;
  // Emptying the cache and moving elsewhere makes the map ask for tiles again, and these requests
  // now fail.
  c.map().tileCache().clear();
  c.map().setCamera({{10.0, 10.0}, 5'000}, false);
  EXPECT_TRUE(runUntil([&] { return tracker.statusBanner() == MapTileReadinessTracker::kFailedBanner; }));
}

TEST(NativeMapCanvas, HeatGlowsWhereThePhotosAre) {
  Canvas c({31.5, 121.5}, 150'000);
  c.input.visualLayerMode = MapVisualLayerMode::heatmap;
  // The forty photos lie within 0.00039 degrees, under 40 m, so their heat piles up in one spot.
  for (int i = 0; i < 40; ++i) c.input.photos.push_back(photoAt(QString("/h/%1.jpg").arg(i), 31.3, 121.2 + i * 1e-5));
  c.apply();
  const QImage image = c.grab();
  const QPointF hot = c.map().pointFor({31.3, 121.2});
  // Beside the pins (drawn as dots), warm light over the dark base map; none far away.
  const QColor base = image.pixelColor((hot + QPointF(200, 120)).toPoint());
  const QColor glow = image.pixelColor((hot + QPointF(22, 0)).toPoint());
  EXPECT_LT(std::abs(base.red() - base.blue()), 10);
  EXPECT_GT(glow.red(), glow.blue() + 30);
}
