// The photo map's canvas under load, at 1600 × 1000 over the offline world, beside its anchor: the
// same canvas drawing only the base map, in the same run.
//  1. the first frame with pins after a snapshot of 30,000 located photos arrives;
//  2. frames while a user drags and pinch-zooms, clustering on, heat glow and 36 arcs drawn;
//  3. grouping 100,000 points of one city into what a view shows;
//  4. an update that repeats the previous snapshot.
//
//   QT_QPA_PLATFORM=offscreen map-photo-canvas-bench [--routes | --heatmap] [--no-pins] [--all-pins]
//
// The page hands the canvas 220 of the library's photos and at most 36 trips of 40; --all-pins
// hands it all 30,000 instead.

#include "map/MapPerf.h"
#include "map/MapPhotoDecimation.h"
#include "map/NativeMapCanvas.h"
#include "map/PhotoMapBubblePinLoader.h"
#include "map/PhotoPointAnnotation.h"

#include "mapcanvas/AnnotationClustering.h"
#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"

#include "shell/FrameIntervalRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace mapcanvas;

namespace {

struct Stats {
  double mean, p50, p99, max;
  static Stats of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double p) { return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size())) - 1))]; };
    return {std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()), at(0.5), at(0.99), v.back()};
  }
};

double nowMs(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// 30,000 photos around eight East Asian cities, 800 at a time, and 36 trips of 800 of them.
MapCanvasInput snapshot() {
  const MapCoordinate cities[] = {{31.23, 121.47}, {39.91, 116.40}, {22.54, 114.06}, {30.66, 104.07},
                                  {34.26, 108.94}, {35.68, 139.69}, {37.57, 126.98}, {25.03, 121.56}};
  QRandomGenerator random(30000);
  MapCanvasInput input;
  input.indexRevision = QUuid::createUuid();
  input.visualLayerMode = MapVisualLayerMode::both;
  input.usePhotoBubbles = false;
  const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < 30'000; ++i) {
    const MapCoordinate& c = cities[(i / 800) % std::size(cities)];  // a trip stays around one city
    const QDateTime when = start.addSecs(qint64(i) * 600);
    const QString path = QStringLiteral("/photos/%1/IMG_%2.jpg").arg(i / 1000).arg(i);
    input.photos.push_back(MapPhotoPoint::make(path, path.section('/', -1), when.toString("yyyy-MM-dd HH:mm:ss"), {}, {},
                                               c.latitude + random.bounded(1.0) - 0.5,
                                               c.longitude + random.bounded(1.0) - 0.5, {}, 10.0, 6000, 4000, when));
  }
  for (int t = 0; t < 36; ++t) {
    MapTrip trip{QStringLiteral("trip-%1").arg(t), {}};
    for (int k = 0; k < 800; ++k) trip.photos.push_back(input.photos[size_t(t * 800 + k)]);
    input.trips.push_back(trip);
  }
  return input;
}

// What the page hands the canvas of a whole library: 220 photos and at most 36 trips of 40.
MapCanvasInput visible(const MapCanvasInput& all) {
  MapCanvasInput input = all;
  input.photos = decimatePhotos(all.photos, 220);
  input.trips.clear();
  for (const MapTrip& trip : all.trips) {
    if (input.trips.size() == 36) break;
    input.trips.push_back({trip.id, decimatePhotos(trip.photos, 40)});
  }
  return input;
}

struct Frames {
  std::vector<double> intervals, paint;
};

// 180 frames of a drag, then 180 of a pinch out and back in, one every 16.7 ms.
Frames run(MapView& map) {
  Frames out;
  const QPointF middle(map.width() / 2.0, map.height() / 2.0);
  QElapsedTimer clock;
  clock.start();
  double lastStart = -1;
  auto send = [&map](QEvent&& e) { QApplication::sendEvent(&map, &e); };
  for (int i = 0; i < 360; ++i) {
    const double due = i * 1000.0 / 60;
    QCoreApplication::processEvents();
    while (nowMs(clock) < due) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    const double start = nowMs(clock);
    if (lastStart >= 0) out.intervals.push_back(start - lastStart);
    lastStart = start;
    if (i < 180) {
      const QPointF at(middle.x() + 400 - i * 4.5, middle.y() + std::sin(i / 20.0) * 60);
      if (i == 0) {
        send(QMouseEvent(QEvent::MouseButtonPress, at, map.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {}));
      } else if (i == 179) {
        send(QMouseEvent(QEvent::MouseButtonRelease, at, map.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {}));
      } else {
        send(QMouseEvent(QEvent::MouseMove, at, map.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {}));
      }
    } else {
      const double step = (i < 270 ? -1 : 1) * 0.03;
      send(QNativeGestureEvent(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, middle, middle,
                               map.mapToGlobal(middle), std::exp2(step) - 1, QPointF()));
    }
    map.repaint();
    out.paint.push_back(nowMs(clock) - start);
  }
  return out;
}

void settle(int ms) {
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct Canvas {
  std::shared_ptr<TileCache> tiles;
  PhotoMapBubblePinLoader loader;
  NativeMapCanvas canvas;
  explicit Canvas(std::shared_ptr<TileCache> t) : tiles(t), canvas(nullptr, t, &loader) {
    canvas.mapView().setDarkAppearance(false);
    canvas.mapView().setAnimationsEnabled(false);
    canvas.resize(1600, 1000);
    canvas.mapView().setCamera({{31.23, 121.47}, 2'500'000}, false);
    canvas.show();
    settle(1500);  // tiles of the first view in
  }
};

void row(const char* what, double ours, const char* unit, double anchor) {
  std::printf("  %-46s ours %9.3f %s   anchor %9.3f %s   ratio %.2fx\n", what, ours, unit, anchor, unit, ours / anchor);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PlaceLabels::prepareShared();
  auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
  const MapCanvasInput all = snapshot();
  const QStringList args = app.arguments();
  const bool allPins = args.contains("--all-pins");
  MapCanvasInput input = allPins ? all : visible(all);
  if (args.contains("--routes")) input.visualLayerMode = MapVisualLayerMode::routes;
  if (args.contains("--heatmap")) input.visualLayerMode = MapVisualLayerMode::heatmap;
  if (args.contains("--no-pins")) input.photos.resize(args.contains("--heatmap") ? input.photos.size() : 0);
  std::printf("1600 x 1000 over the offline world; %zu located photos, %zu handed to the canvas with %zu trips, layers "
              "\"%s\", clustering on\n",
              all.photos.size(), input.photos.size(), input.trips.size(),
              qPrintable(MapVisualLayer::title(input.visualLayerMode)));

  // Anchor: the same canvas with the base map only.
  Canvas anchor(tiles);
  QElapsedTimer clock;
  clock.start();
  anchor.canvas.mapView().repaint();
  const double anchorFirst = nowMs(clock);
  const Frames anchorFrames = run(anchor.canvas.mapView());

  Canvas ours(tiles);
  clock.restart();
  if (!allPins) input = visible(all);  // the page's thinning is part of the way to the first frame
  ours.canvas.apply(input);
  const double applied = nowMs(clock);
  ours.canvas.mapView().layoutAnnotationsNow();
  const double grouped = nowMs(clock);
  ours.canvas.mapView().repaint();
  const double first = nowMs(clock);
  std::printf("  first frame: update %.1f ms, grouping %.1f ms, paint %.1f ms\n", applied, grouped - applied,
              first - grouped);
  if (args.contains("--first-only")) {
    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const MapPhotoPoint& p : input.photos) n += p.dateLabel().size();
    std::printf("  dateLabel x30000: %.1f ms\n", nowMs(t));
    t.restart();
    std::vector<std::shared_ptr<PhotoPointAnnotation>> made;
    for (const MapPhotoPoint& p : input.photos) made.push_back(std::make_shared<PhotoPointAnnotation>(p));
    std::printf("  annotations x30000: %.1f ms\n", nowMs(t));
    MapView view(nullptr, tiles);
    view.resize(1600, 1000);
    view.setCamera({{31.23, 121.47}, 2'500'000}, false);
    t.restart();
    view.addAnnotations(std::vector<AnnotationPtr>(made.begin(), made.end()));
    std::printf("  addAnnotations x30000: %.1f ms\n", nowMs(t));
    return n > 0 ? 0 : 1;
  }
  std::printf("  shown: %zu pins and clusters of %zu pins\n", ours.canvas.mapView().displayedAnnotations().size(),
              ours.canvas.mapView().annotations().size());
  settle(300);
  const Frames frames = run(ours.canvas.mapView());

  // An identical update, main-thread time.
  std::vector<double> repeats;
  for (int i = 0; i < 200; ++i) {
    clock.restart();
    ours.canvas.apply(input);
    repeats.push_back(nowMs(clock));
  }
  // The anchor's cheapest main-thread work per frame: one repaint of the still base map.
  std::vector<double> anchorRepaints;
  for (int i = 0; i < 50; ++i) {
    clock.restart();
    anchor.canvas.mapView().repaint();
    anchorRepaints.push_back(nowMs(clock));
  }

  // Grouping 100,000 points of one city at a city-wide view.
  std::vector<AnnotationClustering::Item> items;
  QRandomGenerator random(100000);
  for (int i = 0; i < 100'000; ++i) {
    items.push_back({mapPointFor({31.1 + random.bounded(0.3), 121.3 + random.bounded(0.35)}), 0});
  }
  std::vector<double> grouping;
  size_t groups = 0;
  for (int i = 0; i < 5; ++i) {
    clock.restart();
    groups = AnnotationClustering::cluster(items, 11.5, 44).size();
    grouping.push_back(nowMs(clock));
  }

  const Stats oi = Stats::of(frames.intervals), ai = Stats::of(anchorFrames.intervals);
  const Stats op = Stats::of(frames.paint), ap = Stats::of(anchorFrames.paint);
  std::printf("\n");
  row("first frame after the snapshot (ms)", first, "ms", anchorFirst);
  row("drag + pinch, frames a second", 1000 / oi.mean, "fps", 1000 / ai.mean);
  row("drag + pinch, frame interval p99", oi.p99, "ms", ai.p99);
  row("drag + pinch, event + paint p99", op.p99, "ms", ap.p99);
  row("identical update, main thread (median)", Stats::of(repeats).p50, "ms", Stats::of(anchorRepaints).p50);
  row("grouping 100,000 points (median of 5)", Stats::of(grouping).p50, "ms", Stats::of(anchorRepaints).p50);
  std::printf("  (%zu groups; the anchor of the last two rows is one repaint of the still base map)\n", groups);
  std::printf("  %s\n", qPrintable(MapPerf::dump()));
  return 0;
}
