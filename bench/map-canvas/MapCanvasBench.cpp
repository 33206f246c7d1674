// The map canvas under load, at 1600 × 1000 over the offline world:
//  1. frames while a user pans and pinch-zooms a map with 500 pins and 50 dashed 541-point lines,
//     with the tile cache cold and warm, and the frame recorder's view of the main thread;
//  2. grouping 30,000 annotations, alone and through the map;
//  3. snapshots of a 1200 × 800 region, tiles cold and warm;
//  4. the tile cache's memory against its budget.
//
//   QT_QPA_PLATFORM=offscreen map-canvas-bench [--no-clusters] [--no-lines] [--no-pins] [--frames-only]

#include "mapcanvas/AnnotationClustering.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/MapView.h"
#include "mapcanvas/MapViewDelegate.h"
#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/PolylineOverlay.h"
#include "mapcanvas/PolylineRenderer.h"
#include "mapcanvas/WorldData.h"

#include "shell/FrameIntervalRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRandomGenerator>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace mapcanvas;

namespace {

// Drives a live MapView with synthetic drag and pinch events on a 60 Hz schedule and prints how
// long each frame took, then times annotation grouping and map snapshots. Both frame passes use
// one view and one tile cache, so the second meets the tiles the first brought in, with the camera
// put back in between. Samples are kept in vectors and reduced to percentiles after both passes,
// which keeps sorting and printing out of the measured stretch. Fixed random seeds give the same
// annotations in every run. The later sections build their own caches and share nothing with the
// first.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The peak resident memory of the process so far.
long peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, so this is whole MiB, rounded down. It is a high-water mark and
  // does not fall when memory is freed.
  return usage.ru_maxrss / 1024;
}

struct Stats {
  double mean, p50, p95, p99, max;
  // Takes a copy because it sorts. It needs at least one sample, since the index arithmetic and
  // back() have no meaning on an empty vector.
  static Stats of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Nearest-rank percentile, with no interpolation. With 7 samples, p50 gives ceil(3.5) - 1 =
    // index 3, the middle one, while p95 gives ceil(6.65) - 1 = index 6, which is already the
    // maximum.
    auto at = [&](double p) { return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size())) - 1))]; };
    return {std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()), at(0.5), at(0.95), at(0.99), v.back()};
  }
};

void report(const char* what, const std::vector<double>& ms) {
  const Stats s = Stats::of(ms);
  std::printf("  %-34s n=%-4zu mean %6.2f  p50 %6.2f  p95 %6.2f  p99 %6.2f  max %6.2f ms\n", what, ms.size(), s.mean, s.p50,
              s.p95, s.p99, s.max);
}

class ArcDelegate : public MapViewDelegate {
 public:
  std::unique_ptr<OverlayRenderer> rendererFor(MapView&, const OverlayPtr& overlay) override {
    // The cast yields null for any other kind of overlay; addContent adds only PolylineOverlay
    // objects.
    auto r = std::make_unique<PolylineRenderer>(std::dynamic_pointer_cast<PolylineOverlay>(overlay));
    r->setStrokeColor(QColor::fromRgbF(0.945f, 0.545f, 0.245f, 0.48f));
    r->setLineWidth(1.8);
    r->setLineDashPattern({6, 6});
    return r;
  }
};

// 500 pins in clumps around East Asian cities, 50 arcs of 541 points between them.
void addContent(MapView& map, bool clusters, bool pinsToo, bool linesToo) {
  const Coordinate cities[] = {{31.23, 121.47}, {39.91, 116.40}, {22.54, 114.06}, {30.66, 104.07},
                               {34.26, 108.94}, {35.68, 139.69}, {37.57, 126.98}, {25.03, 121.56}};
  QRandomGenerator random(500);
  std::vector<AnnotationPtr> pins;
  for (int i = 0; i < 500; ++i) {
    const Coordinate& c = cities[i % std::size(cities)];
    // Each offset lies in [-1.5, 1.5) degrees, so a clump is a square three degrees wide around
    // its city.
    auto pin = std::make_shared<Annotation>(
        Coordinate{c.latitude + random.bounded(3.0) - 1.5, c.longitude + random.bounded(3.0) - 1.5});
    if (clusters) pin->setClusteringIdentifier(QStringLiteral("orvane-photo"));
    pins.push_back(pin);
  }
  if (pinsToo) map.addAnnotations(pins);
  for (int i = 0; i < 50 && linesToo; ++i) {
    const Coordinate a = cities[i % std::size(cities)], b = cities[(i * 3 + 1) % std::size(cities)];
    std::vector<Coordinate> arc;
    for (int k = 0; k < 541; ++k) {
      // 541 points make 540 steps, so t reaches exactly 1 and the arc ends on city b.
      const double t = k / 540.0;
      // The bow vanishes at both ends and peaks halfway, at 1.5 to 5.5 degrees of latitude
      // depending on i.
      const double bow = std::sin(t * M_PI) * (1.5 + i % 5);
      arc.push_back({a.latitude + (b.latitude - a.latitude) * t + bow, a.longitude + (b.longitude - a.longitude) * t});
    }
    map.addOverlay(std::make_shared<PolylineOverlay>(arc));
  }
}

// A pass holds 360 paint and cpu samples but 359 intervals, since the first frame has no
// predecessor.
struct Pass {
  std::vector<double> intervals, paint, cpu;
  QJsonObject recorder;
};

// 180 frames of a drag eastwards, then 180 of a pinch out and back in, one frame every 16.7 ms.
Pass run(MapView& map) {
  Pass pass;
  FrameIntervalRecorder recorder(&map);
  recorder.start();
  const QPointF middle(map.width() / 2.0, map.height() / 2.0);
  QElapsedTimer clock;
  clock.start();
  double lastStart = -1;
  const int frames = 360;
  // sendEvent handles the event before it returns and does not take ownership, so a temporary is
  // enough and the handling falls inside the frame's timing.
  auto send = [&map](QEvent&& e) { QApplication::sendEvent(&map, &e); };
  for (int i = 0; i < frames; ++i) {
    // Due times count from the start of the pass, not from the previous frame. After a 40 ms frame
    // the next ones start without waiting until the schedule is caught up, so a single stall shows
    // in p99 and max more than in the mean.
    const double due = i * 1000.0 / 60;
    QCoreApplication::processEvents();  // what came in during the last frame, late or not
    while (clock.nsecsElapsed() / 1e6 < due) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    // Read after the wait and the event processing, so their cost appears in the intervals but not
    // in the paint samples.
    const double start = clock.nsecsElapsed() / 1e6;
    if (lastStart >= 0) pass.intervals.push_back(start - lastStart);
    lastStart = start;
    // Counts only this thread's CPU time. Wall time well above it means the thread was waiting or
    // not scheduled.
    const double cpu0 = threadCpuMs();
    if (i < 180) {
      // The pointer goes from 400 px right of the middle to 405.5 px left of it (400 - 179 * 4.5),
      // swaying up to 60 px vertically.
      const QPointF at(middle.x() + 400 - i * 4.5, middle.y() + std::sin(i / 20.0) * 60);
      if (i == 0) {
        send(QMouseEvent(QEvent::MouseButtonPress, at, map.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {}));
      } else if (i == 179) {
        // Qt's last two button arguments are the button that changed and those still held: none
        // are held after a release, and a move has no changed button but the left one down. The
        // release must come at frame 179 so the drag is over before the pinch starts.
        send(QMouseEvent(QEvent::MouseButtonRelease, at, map.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {}));
      } else {
        send(QMouseEvent(QEvent::MouseMove, at, map.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {}));
      }
    } else {
      // Out by 2.7 levels and back in.
      const double step = (i < 270 ? -1 : 1) * 0.03;
      // The value is the scale factor minus one, about -0.0206 going out and +0.0210 coming in.
      // The factors 2^-0.03 and 2^0.03 are reciprocal, so 90 of each multiply back to 1.
      send(QNativeGestureEvent(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, middle, middle,
                               map.mapToGlobal(middle), std::exp2(step) - 1, QPointF()));
    }
    // repaint() paints at once, whereas update() would leave the work to a later event loop turn,
    // outside this frame's samples.
    map.repaint();
    pass.cpu.push_back(threadCpuMs() - cpu0);
    pass.paint.push_back(clock.nsecsElapsed() / 1e6 - start);
  }
  pass.recorder = recorder.stopAndSummarize();
  return pass;
}

void printPass(const char* name, const Pass& pass) {
  const Stats s = Stats::of(pass.intervals);
  // Frames wait for their due time, so this can hardly exceed 60; spare capacity shows in the
  // paint and CPU rows instead.
  std::printf("%s: %.1f fps (frame interval mean %.2f ms, p99 %.2f ms, max %.2f ms)\n", name, 1000 / s.mean, s.mean, s.p99,
              s.max);
  report("event + paint, wall", pass.paint);
  report("event + paint, main-thread CPU", pass.cpu);
  std::printf("  frame recorder: %s\n", QJsonDocument(pass.recorder).toJson(QJsonDocument::Compact).constData());
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin on construction. A platform set by
  // the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool clusters = !args.contains("--no-clusters");

  QElapsedTimer loading;
  loading.start();
  // Done before any map exists, so loading counts neither in the first frames nor in the growth
  // from rssStart.
  PlaceLabels::prepareShared();
  std::printf("world data read and names placed: %lld ms (once per run, on a worker thread in the program)\n",
              static_cast<long long>(loading.elapsed()));
  const long rssStart = peakResidentMiB();

  // 1. Frames.
  {
    auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
    // Declared before the map, so it is destroyed after it and the map's delegate pointer stays
    // valid.
    ArcDelegate delegate;
    MapView map(nullptr, tiles);
    map.setDelegate(&delegate);
    map.setDarkAppearance(false);
    map.resize(1600, 1000);
    map.setCamera({{31.23, 121.47}, 2'500'000}, false);
    map.show();
    addContent(map, clusters, !args.contains("--no-pins"), !args.contains("--no-lines"));
    QCoreApplication::processEvents();
    std::printf("\n1600 x 1000, 500 pins (%s), 50 dashed lines of 541 points; %zu shown as %zu pins and clusters\n",
                clusters ? "clustering" : "not clustering", map.annotations().size(), map.displayedAnnotations().size());
    // The drag leaves the camera elsewhere, so the warm pass needs this to travel the same path.
    const Camera start = map.camera();
    const Pass cold = run(map);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Both waits read the same timer: 1.5 s for work left over from the cold pass, then another
    // 1.5 s at the starting view.
    map.setCamera(start, false);
    while (wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const Pass warm = run(map);
    printPass("cold tiles", cold);
    printPass("warm tiles", warm);
    std::printf("tile cache: %d tiles, %.1f MiB of a %lld MiB budget; the view's pictures %.1f MiB; peak RSS %ld MiB "
                "(%ld MiB before the map)\n",
                tiles->count(), tiles->totalBytes() / 1048576.0, tiles->budgetBytes() >> 20,
                map.pictureBytes() / 1048576.0, peakResidentMiB(), rssStart);
  }

  if (args.contains("--frames-only")) return 0;

  // 2. Clustering 30,000 annotations.
  {
    QRandomGenerator random(30000);
    std::vector<AnnotationClustering::Item> items;
    std::vector<AnnotationPtr> annotations;
    for (int i = 0; i < 30000; ++i) {
      // A photographer's library: dense around a few places, thin elsewhere.
      const bool clumped = i % 4 != 0;
      // Three in four points fall into seven clumps 0.4 degrees wide, each 3 degrees north and 4
      // degrees west of the last; the seventh is centred on 49.23, 97.47. The rest spread over
      // latitudes -50 to 60 and all longitudes.
      const Coordinate c = clumped ? Coordinate{31.23 + random.bounded(0.4) - 0.2 + (i % 7) * 3.0,
                                                121.47 + random.bounded(0.4) - 0.2 - (i % 7) * 4.0}
                                   : Coordinate{random.bounded(110.0) - 50, random.bounded(360.0) - 180};
      // Projecting here keeps the conversion out of the timed grouping below.
      items.push_back({mapPointFor(c), 0});
      auto a = std::make_shared<Annotation>(c);
      a->setClusteringIdentifier(QStringLiteral("orvane-photo"));
      annotations.push_back(a);
    }
    std::printf("\nclustering 30,000 annotations (44 px)\n");
    for (double zoom : {3.0, 8.0, 13.0, 18.0}) {
      std::vector<double> ms;
      size_t groups = 0;
      for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        groups = AnnotationClustering::cluster(items, zoom, 44).size();
        ms.push_back(t.nsecsElapsed() / 1e6);
      }
      std::printf("  zoom %4.1f: %6zu groups  p50 %6.2f ms  max %6.2f ms\n", zoom, groups, Stats::of(ms).p50, Stats::of(ms).max);
    }
    auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
    MapView map(nullptr, tiles);
    map.resize(1600, 1000);
    map.show();
    map.addAnnotations(annotations);
    for (double altitude : {18'000'000.0, 400'000.0, 20'000.0}) {
      // Moved before the timer starts, so the samples hold only the layout call.
      map.setCamera({{31.23, 121.47}, altitude}, false);
      std::vector<double> ms;
      for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        map.layoutAnnotationsNow();
        ms.push_back(t.nsecsElapsed() / 1e6);
      }
      std::printf("  through the map at %10.0f m (zoom %4.1f): %5zu shown  p50 %6.2f ms  max %6.2f ms\n", altitude,
                  map.zoomLevel(), map.displayedAnnotations().size(), Stats::of(ms).p50, Stats::of(ms).max);
    }
  }

  // 3. Snapshots.
  {
    std::printf("\nsnapshots of 1200 x 800\n");
    for (double altitude : {20'000.0, 3'000'000.0}) {
      std::vector<double> cold, warm;
      for (int run = 0; run < 5; ++run) {
        // A new cache each round makes the first snapshot start with no tiles; the second reuses
        // it with the same options.
        auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
        SnapshotOptions options;
        options.camera = {{31.23, 121.47}, altitude};
        options.size = QSize(1200, 800);
        QElapsedTimer t;
        t.start();
        // waitFor spins an event loop until the task is done. The temporary snapshotter lives to
        // the end of the full expression, so it outlasts its own task.
        MapSnapshot shot = QCoro::waitFor(MapSnapshotter(options, tiles).start());
        cold.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        shot = QCoro::waitFor(MapSnapshotter(options, tiles).start());
        warm.push_back(t.nsecsElapsed() / 1e6);
        if (!shot.isFullyRendered()) std::printf("  not fully rendered: %s\n", qPrintable(shot.error()));
      }
      std::printf("  (31.23, 121.47) at %9.0f m:\n", altitude);
      // With five samples, p95, p99 and max are the same value.
      report("tiles cold (drawn for it)", cold);
      report("tiles warm (cached)", warm);
    }
  }
  return 0;
}
