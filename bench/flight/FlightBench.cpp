// The fly-in under load:
//  1. a 600 × 600 globe frame (the globe turning; and zooming, which redoes the geometry), beside
//     libvips' mapim drawing the same disk from the same earth picture through a ready index;
//  2. the nine stills of a new place from the offline map, then of the same place from the cache;
//  3. frames of the 3.35 s flight at 1380 × 880 with nine stills.
//
//   QT_QPA_PLATFORM=offscreen flight-bench [frames] [--rounds R] [--load N | --load-here N] [--fps F] [--globe]
//
// --globe runs only the globe's rounds. --fps F starts the globe's frames (ours and the anchor's)
// F times a second, as the intro asks for them, instead of back to back.
//
// --load N starts N busy processes at normal priority for the whole run, together in a session of
// their own, as another program's build in another terminal would run: with the kernel's
// automatic grouping by session, that session as a whole shares the machine with this one.
// --load-here N starts them in this program's session instead, where each of its threads competes
// with each of them (as on a machine without that grouping). Every round logs the load average and
// the mean number of runnable threads while it ran; the globe rounds interleave ours and the
// anchor under the same load.

// libvips first: glib names a member "signals", which Qt defines as a keyword.
#include <vips/vips.h>

#include "map/MapFlightCompositionView.h"
#include "map/MapFlightSnapshotService.h"
#include "map/MapFlightTimeline.h"

#include "mapcanvas/GlobeRenderer.h"
#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/TileCache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <numbers>
#include <chrono>
#include <thread>
#include <vector>

using namespace mapcanvas;

namespace {

struct Stats {
  double p50, p95, max;
  static Stats of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    return {at(0.5), at(0.95), v.back()};
  }
};

// CPU time of the whole process, every thread, in ms.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double loadAverage() {
  double load = 0;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &load) != 1) load = 0;
    fclose(f);
  }
  return load;
}

// Threads runnable on the whole machine right now, this one included.
int runnableNow() {
  std::ifstream stat("/proc/stat");
  std::string word;
  while (stat >> word) {
    if (word == "procs_running") {
      int n = 0;
      stat >> n;
      return n;
    }
  }
  return 0;
}

// N processes spinning at normal priority until the bench ends (or dies), in this session or in
// one of their own under a leader that waits for the end.
struct BusyLoad {
  std::vector<pid_t> pids;
  pid_t leader = 0;
  [[noreturn]] static void spin() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    volatile unsigned long count = 0;
    for (;;) count = count + 1;
  }
  BusyLoad(int n, bool ownSession) {
    if (n <= 0) return;
    if (ownSession) {
      leader = fork();
      if (leader == 0) {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int i = 0; i < n; ++i) {
          if (fork() == 0) spin();
        }
        for (;;) pause();
      }
      return;
    }
    for (int i = 0; i < n; ++i) {
      const pid_t pid = fork();
      if (pid == 0) spin();
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~BusyLoad() {
    if (leader > 0) {
      kill(-leader, SIGKILL);
      waitpid(leader, nullptr, 0);
    }
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
};

// Frames timed one by one: wall p50 and p95, CPU per frame, and the machine's runnable threads.
// With fps above 0 each frame starts on its tick (at once when the one before ran late).
struct Run {
  std::vector<double> wall;
  double cpuMs = 0;
  double runnable = 0;
  template <typename Frame>
  static Run of(int frames, double fps, Frame&& frame) {
    Run run;
    const double cpu = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      if (fps > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(i / fps));
      run.runnable += runnableNow();
      QElapsedTimer t;
      t.start();
      frame(i);
      run.wall.push_back(t.nsecsElapsed() / 1e6);
    }
    run.cpuMs = (processCpuMs() - cpu) / frames;
    run.runnable /= frames;
    return run;
  }
};

void waitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The index libvips needs: for each pixel of the disk the picture's (x, y), as our renderer finds
// it for a place; pixels off the disk point outside the picture.
VipsImage* indexFor(const QImage& texture, int side, double latitude, double longitude) {
  std::vector<float> xy(size_t(side) * side * 2, -10.0f);
  const double k = std::numbers::pi / 180, D = GlobeRenderer::kCameraDistance, tanHalf = std::tan(20 * k);
  const double phi = latitude * k, lambda = longitude * k;
  for (int py = 0; py < side; ++py) {
    for (int px = 0; px < side; ++px) {
      const double rx = (px + 0.5 - side / 2.0) / (side / 2.0) * tanHalf, ry = (side / 2.0 - py - 0.5) / (side / 2.0) * tanHalf;
      const double len = std::sqrt(rx * rx + ry * ry + 1), ux = rx / len, uy = ry / len, uz = -1 / len;
      const double b = D * uz, disc = b * b - (D * D - 1);
      if (disc < 0) continue;
      const double t = -b - std::sqrt(disc);
      const double x = ux * t, y = uy * t, z = D + uz * t;
      // Back to the globe's frame: about x by -latitude, then about y by +longitude.
      const double y1 = y * std::cos(phi) + z * std::sin(phi), z1 = -y * std::sin(phi) + z * std::cos(phi);
      const double x2 = x * std::cos(lambda) + z1 * std::sin(lambda), z2 = -x * std::sin(lambda) + z1 * std::cos(lambda);
      const double lat = std::atan2(y1, std::hypot(x2, z2)), lon = std::atan2(x2, z2);
      xy[(size_t(py) * side + px) * 2] = float((lon + std::numbers::pi) / (2 * std::numbers::pi) * texture.width() - 0.5);
      xy[(size_t(py) * side + px) * 2 + 1] = float((std::numbers::pi / 2 - lat) / std::numbers::pi * texture.height() - 0.5);
    }
  }
  VipsImage* index = vips_image_new_from_memory_copy(xy.data(), xy.size() * sizeof(float), side, side, 2, VIPS_FORMAT_FLOAT);
  return index;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (VIPS_INIT(argv[0])) return 1;
  vips_concurrency_set(4);
  int frames = 200, rounds = 1, busy = 0;
  bool busyHere = false;
  double fps = 0;
  bool globeOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) {
      fps = std::max(0.0, atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--globe")) {
      globeOnly = true;
    } else if ((!std::strcmp(argv[i], "--load") || !std::strcmp(argv[i], "--load-here")) && i + 1 < argc) {
      busyHere = !std::strcmp(argv[i], "--load-here");
      busy = std::max(0, atoi(argv[++i]));
    } else {
      frames = std::max(10, atoi(argv[i]));
    }
  }
  const BusyLoad load(busy, !busyHere);
  std::printf("load %.1f, %d busy processes started%s, globe frames %s\n", loadAverage(), busy,
              busy == 0 ? "" : busyHere ? " in this session" : " in a session of their own",
              fps > 0 ? qPrintable(QString::asprintf("%g a second", fps)) : "back to back");

  // 1. The globe, round by round: turning, the anchor, zooming.
  const QImage texture = GlobeRenderer::loadTexture();
  if (texture.isNull()) {
    std::printf("no earth picture\n");
    return 1;
  }
  GlobeRenderer renderer(std::make_shared<const QImage>(texture));
  // The anchor: the same picture in memory, the index ready, only the bilinear remap timed.
  const QImage rgb = texture.convertToFormat(QImage::Format_RGB888);
  VipsImage* earth = vips_image_new_from_memory_copy(rgb.constBits(), size_t(rgb.sizeInBytes()), rgb.width(), rgb.height(), 3,
                                                     VIPS_FORMAT_UCHAR);
  VipsImage* index = indexFor(texture, 600, 35, 135);
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    const double loadAtStart = loadAverage();
    const Run turning = Run::of(frames, fps, [&](int i) {
      const QImage frame = renderer.render(QSize(600, 600), GlobeRenderer::orientation(35 - i * 0.05, 135 + i * 0.3), {});
    });
    const Run anchor = Run::of(frames, fps, [&](int) {
      VipsImage* out = nullptr;
      if (vips_mapim(earth, &out, index, nullptr)) {
        failed = true;
        return;
      }
      size_t size = 0;
      void* pixels = vips_image_write_to_memory(out, &size);
      g_free(pixels);
      g_object_unref(out);
    });
    const Run zooming = Run::of(frames, fps, [&](int i) {
      GlobeRenderer::View view;
      view.fieldOfView = GlobeRenderer::fieldOfViewForProgress(0.3 * i / frames);
      const QImage frame = renderer.render(QSize(600, 600), GlobeRenderer::orientation(35, 135), view);
    });
    if (failed) return 1;
    const Stats turn = Stats::of(turning.wall), zoom = Stats::of(zooming.wall), vips = Stats::of(anchor.wall);
    std::printf("round %d: load %.1f -> %.1f, runnable %.1f\n", round + 1, loadAtStart, loadAverage(),
                (turning.runnable + anchor.runnable + zooming.runnable) / 3);
    std::printf("  globe 600x600 turning   p50 %.2f ms  p95 %.2f ms  max %.2f ms  cpu %.2f ms/frame\n", turn.p50, turn.p95,
                turn.max, turning.cpuMs);
    std::printf("  globe 600x600 zooming   p50 %.2f ms  p95 %.2f ms  max %.2f ms  cpu %.2f ms/frame\n", zoom.p50, zoom.p95,
                zoom.max, zooming.cpuMs);
    std::printf("  anchor vips_mapim 600x600 p50 %.2f ms  p95 %.2f ms  cpu %.2f ms/frame  (ratio turning %.2fx, zooming %.2fx)\n",
                vips.p50, vips.p95, anchor.cpuMs, turn.p50 / vips.p50, zoom.p50 / vips.p50);
    std::fflush(stdout);
  }
  g_object_unref(index);
  g_object_unref(earth);
  if (globeOnly) {
    vips_shutdown();
    return 0;
  }

  // 2. Nine stills of a new place from the offline map (tiles cold), then from the cache.
  PlaceLabels::prepareShared();
  waitUntil([] { return PlaceLabels::shared() != nullptr; }, 20000);
  QTemporaryDir dir;
  auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
  for (int run = 0; run < 2; ++run) {
    MapFlightSnapshotService service(dir.filePath("map_flight"), tiles);
    QElapsedTimer t;
    t.start();
    qint64 firstMs = -1;
    QObject::connect(&service, &MapFlightSnapshotService::stillsChanged, [&] {
      if (firstMs < 0 && !service.stills().empty()) firstMs = t.elapsed();
    });
    service.prepare({35.0116, 135.7681}, 2600);
    waitUntil([&] { return service.stills().size() == 9; }, 30000);
    const qint64 nineMs = t.elapsed();
    waitUntil([&] { return !service.isPreparing(); }, 30000);
    std::printf("nine stills, %s: first %lld ms, all nine %lld ms, %d publications\n", run == 0 ? "new place" : "cached",
                static_cast<long long>(firstMs), static_cast<long long>(nineMs), service.publications());
    // Let the writes land before the cached run.
    waitUntil([&] { return QDir(dir.filePath("map_flight")).entryList(QDir::Files).size() >= 9; }, 10000);
  }

  // 3. Frames of the flight at 1380 × 880 with nine stills.
  MapFlightSnapshotService cached(dir.filePath("map_flight"), tiles);
  cached.prepare({35.0116, 135.7681}, 2600);
  waitUntil([&] { return !cached.isPreparing(); }, 10000);
  MapFlightCompositionView view;
  view.resize(1380, 880);
  view.configure(MapGlobePhase::idle, std::nullopt, 35.0116, 135.7681, cached.stills(), 2600);
  view.configure(MapGlobePhase::flying, std::nullopt, 35.0116, 135.7681, cached.stills(), 2600);
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> paints;
  for (int i = 0; i < frames; ++i) {
    view.holdAt(MapFlightTimeline::kDuration * i / (frames - 1));
    target.fill(Qt::transparent);
    QElapsedTimer t;
    t.start();
    QPainter painter(&target);
    view.render(&painter);
    painter.end();
    paints.push_back(t.nsecsElapsed() / 1e6);
  }
  const Stats paint = Stats::of(paints);
  std::printf("flight frame 1380x880  p50 %.2f ms  p95 %.2f ms  max %.2f ms  (%.0f fps at p95)\n", paint.p50, paint.p95,
              paint.max, 1000 / paint.p95);
  vips_shutdown();
  return 0;
}
