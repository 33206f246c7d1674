// Quick look on a local 1080p H.264 clip (made by ffmpeg) over a real orvane-core: from the
// moment quick look is asked to show the clip, when the file goes to the player, when the
// player has it loaded, when the first frame reaches the video sink, when the view has it as
// a picture and when that picture is first painted (and when a poster was painted before
// it); then, from the play control, when the next frame reaches the sink. Each opening in a
// process of its own (cold: the first quick look of the process, as soon as the library has
// loaded; rested: the same once the program has idled past its warm-ups after start; first
// video: quick look was opened on a photo before),
// again in the same process (warm: quick look closed and opened again on the clip)
// and stepping onto the clip from the photo before it after looking at that photo a second.
// "First launch" rounds start with no GStreamer plug-in registry, as a new user's first run.
// "Photo": quick look opened on a photo whose 480-px image is in memory, to that image painted
// (the first look of the process, then the second).
//
//   QT_QPA_PLATFORM=offscreen quicklook-video-bench [processes, default 6] [warm rounds each, default 4]
//
// ORVANE_BENCH_ANCHOR=<another build's quicklook-video-bench>: its processes run interleaved
// with ours over the same clip and service, and both are summed up side by side.
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeQuickLookOverlay.h"
#include "gallery/NativeVideoQuickLookPlayer.h"
#include "gallery/QuickLookImage.h"
#include "gallery/QuickLookVideoFrameView.h"
#include "gallery/QuickLookVideoPlayerHolder.h"
#include "shell/NativeQuickLook.h"
#include "shell/NativeQuickLookHost.h"
#include "thumbnails/ThumbnailLoader.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVideoSink>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {
Steady::time_point origin;
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double sinceOrigin() { return std::chrono::duration<double, std::milli>(Steady::now() - origin).count(); }

// The moments of one opening, in ms from asking quick look for the clip; -1 for never.
struct Marks {
  std::atomic<double> source{-1}, loaded{-1}, sinkFrame{-1}, frame{-1}, poster{-1}, painted{-1}, photo{-1};
  double shown = -1;  // the call that showed it returned
  void reset() {
    for (auto* m : {&source, &loaded, &sinkFrame, &frame, &poster, &painted, &photo}) m->store(-1);
    shown = -1;
  }
  static void first(std::atomic<double>& mark) {
    double expected = -1;
    mark.compare_exchange_strong(expected, sinceOrigin());
  }
};
Marks marks;
// ORVANE_BENCH_COLD_AFTER_MS moves it.
const std::chrono::milliseconds kColdAfter(qEnvironmentVariableIntValue("ORVANE_BENCH_COLD_AFTER_MS") > 0
                                               ? qEnvironmentVariableIntValue("ORVANE_BENCH_COLD_AFTER_MS")
                                               : 4000);
QPointer<QuickLookVideoPlayerHolder> watchedHolder;

// Paints are seen as they end: the frame view painted the holder's frame, or something else
// (a poster) before it.
class BenchApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const bool isPaint = event->type() == QEvent::Paint;
    const bool handled = QApplication::notify(receiver, event);
    if (isPaint) {
      if (auto* image = qobject_cast<QuickLookImage*>(receiver); image && !image->image().isNull())
        Marks::first(marks.photo);
    }
    if (isPaint && watchedHolder) {
      if (auto* view = qobject_cast<QuickLookVideoFrameView*>(receiver); view && !view->image().isNull()) {
        const QImage& frame = watchedHolder->frame();
        if (!frame.isNull() && view->image().cacheKey() == frame.cacheKey()) {
          Marks::first(marks.painted);
        } else if (marks.painted < 0) {
          Marks::first(marks.poster);
        }
      }
    }
    return handled;
  }
};

QMediaPlayer* sharedPlayer() { return qApp->findChild<QMediaPlayer*>(); }

// The player's own signals, once it exists.
void watchPlayer() {
  static QPointer<QMediaPlayer> watched;
  QMediaPlayer* player = sharedPlayer();
  if (!player || player == watched) return;
  watched = player;
  QObject::connect(player, &QMediaPlayer::sourceChanged, player, [](const QUrl& url) {
    if (!url.isEmpty()) Marks::first(marks.source);
  });
  QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) Marks::first(marks.loaded);
  });
  QObject::connect(
      player->videoSink(), &QVideoSink::videoFrameChanged, player,
      [](const QVideoFrame& f) {
        if (f.isValid()) Marks::first(marks.sinkFrame);
      },
      Qt::DirectConnection);
}

NativeQuickLookOverlay* overlayOf(NativeQuickLook& quickLook) {
  NativeQuickLookHost* host = quickLook.overlay();
  return host ? qobject_cast<NativeQuickLookOverlay*>(host->view()) : nullptr;
}

// Shows the clip through `open`, then waits for its first frame to be painted.
QJsonObject measure(NativeQuickLook& quickLook, const QString& kind, const std::function<void()>& open,
                    bool playAfter) {
  marks.reset();
  watchPlayer();
  origin = Steady::now();
  open();
  marks.shown = sinceOrigin();
  watchPlayer();
  // Already past when the player was made during the call.
  QMediaPlayer* player = sharedPlayer();
  if (player && marks.source < 0 && !player->source().isEmpty()) marks.source = marks.shown;
  NativeQuickLookOverlay* overlay = overlayOf(quickLook);
  watchedHolder = overlay ? &overlay->video().holder() : nullptr;
  if (watchedHolder) {
    QObject::connect(watchedHolder, &QuickLookVideoPlayerHolder::frameChanged, watchedHolder, [] {
      if (watchedHolder && !watchedHolder->frame().isNull()) Marks::first(marks.frame);
    });
  }
  // How busy the main thread was meanwhile: its own CPU time, and its longest stretch away
  // from the event loop (a 2-ms timer's longest gap).
  const double cpuStart = threadCpuMs();
  double lastTick = sinceOrigin(), longestGap = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const double now = sinceOrigin();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  ticks.start(2);
  runUntil([] { return marks.painted >= 0; }, 8s);
  ticks.stop();
  const double cpu = threadCpuMs() - cpuStart;
  QJsonObject row{{"kind", kind},          {"shown", marks.shown},   {"source", marks.source.load()},
                  {"loaded", marks.loaded.load()}, {"sink", marks.sinkFrame.load()}, {"frame", marks.frame.load()},
                  {"poster", marks.poster.load()}, {"painted", marks.painted.load()},
                  {"mainCpu", cpu},        {"mainGap", longestGap}};
  if (playAfter && overlay && marks.painted >= 0) {
    runFor(300ms);
    player = sharedPlayer();
    std::atomic<double> next{-1};
    QMetaObject::Connection c;
    if (player) {
      c = QObject::connect(
          player->videoSink(), &QVideoSink::videoFrameChanged, player,
          [&next](const QVideoFrame& f) {
            if (f.isValid()) Marks::first(next);
          },
          Qt::DirectConnection);
    }
    origin = Steady::now();
    overlay->video().playButton().click();
    runUntil([&] { return next >= 0; }, 5s);
    QObject::disconnect(c);
    row.insert("playToFrame", next.load());
    runFor(200ms);
  }
  watchedHolder = nullptr;
  return row;
}

int child(int argc, char** argv) {
  BenchApplication app(argc, argv);
  QElapsedTimer sinceStart;
  sinceStart.start();
  // As the program does at launch.
  GalleryPhotoSurfaces surfaces;
  NativeQuickLookOverlay::install(surfaces);
  const QUrl base(QString::fromLocal8Bit(argv[2]));
  const int warm = atoi(argv[3]);
  const bool photoFirst = argc > 4 && QByteArray(argv[4]) == "photo-first";
  const bool rested = argc > 4 && QByteArray(argv[4]) == "video-rested";
  NativeGalleryStore store(base);
  store.reload();
  if (!runUntil([&] { return !store.stacks().empty() && !store.isLoading(); }, 30s)) return 1;
  const std::vector<GalleryStack>& stacks = store.stacks();
  const auto video = std::find_if(stacks.begin(), stacks.end(), [](const GalleryStack& s) { return s.displayPhoto.isVideo(); });
  if (video == stacks.end() || stacks.size() < 2) return 1;
  const GalleryStack clip = *video;
  const GalleryStack photo = video == stacks.begin() ? *(video + 1) : *(video - 1);
  const int towardClip = video == stacks.begin() ? -1 : 1;
  // The grid holds the clip's and the photo's thumbnails, as it does when they are in view.
  for (const GalleryStack& s : {clip, photo}) {
    const QUrl url = store.thumbnailURL(s.filePath(), NativeQuickLookOverlay::kFallbackSize);
    QCoro::waitFor(ThumbnailLoader::shared().image(url));
  }

  QWidget window;
  window.resize(1480, 920);
  window.show();
  NativeQuickLook quickLook(store, window, surfaces, {});
  const auto print = [](const QJsonObject& row) {
    std::printf("%s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  };
  if (photoFirst) {
    // Quick look was opened on a photo before: what stays is the video's own cost. That
    // opening is timed too, to its photo painted (the 480-px image is in memory, as the grid
    // holds it).
    for (const QString kind : {"photo, first look", "photo"}) {
      runFor(1000ms);
      marks.reset();
      origin = Steady::now();
      quickLook.present(photo);
      runUntil([] { return marks.photo >= 0; }, 5s);
      print(QJsonObject{{"kind", kind}, {"painted", marks.photo.load()}});
      runFor(1000ms);
      quickLook.dismiss();
      runFor(1500ms);
    }
  }
  const auto closeLook = [&] {
    quickLook.dismiss();
    runFor(1500ms);  // past the player letting go of the file
  };
  if (rested) {
    const auto warmUpsDone = std::chrono::milliseconds(NativeQuickLookOverlay::kWarmUpDelayMs +
                                                       NativeQuickLookOverlay::kWarmUpRestMs + 1500);
    runFor(std::max(std::chrono::milliseconds(0), warmUpsDone - std::chrono::milliseconds(sinceStart.elapsed())));
  }
  const char* firstKind = photoFirst ? "first video" : rested ? "cold, rested" : "cold";
  print(measure(quickLook, firstKind, [&] { quickLook.present(clip); }, true));
  closeLook();
  for (int i = 0; i < warm; ++i) {
    print(measure(quickLook, "warm", [&] { quickLook.present(clip); }, i == 0));
    closeLook();
    quickLook.present(photo);
    runFor(1000ms);  // looking at the photo before the clip
    print(measure(quickLook, "step", [&] { quickLook.move(towardClip); }, false));
    closeLook();
  }
  return 0;
}

QString makeClip(const QString& path) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) return "ffmpeg is missing (scripts/setup installs it)";
  QProcess p;
  p.start(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=1920x1080:rate=30",
                   "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
  p.waitForFinished(120000);
  return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && QByteArray(argv[1]) == "--child") return child(argc, argv);
  TestEnvironment::install();
  QCoreApplication app(argc, argv);
  const int processes = argc > 1 ? std::max(atoi(argv[1]), 1) : 6;
  const int warm = argc > 2 ? std::max(atoi(argv[2]), 1) : 4;
  const QString anchor = qEnvironmentVariable("ORVANE_BENCH_ANCHOR");

  const QString folder = TestEnvironment::root() + "/library";
  QDir().mkpath(folder);
  std::printf("making a 4-s 1920 × 1080 H.264 clip and two photos…\n");
  if (const QString error = makeClip(folder + "/Clip 2024.mp4"); !error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  for (int i = 0; i < 2; ++i) {
    QImage photo(1800, 1200, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv(i * 120, 120, 180));
    photo.save(folder + QString("/IMG_%1.JPG").arg(i), "JPEG", 85);
  }
  CoreServiceProcess service;
  if (!service.start() || !service.scanFolder(folder)) {
    std::fprintf(stderr, "the service did not start or scan\n%s\n", qPrintable(service.output()));
    return 1;
  }

  // kind → binary → stage → values
  QMap<QString, QMap<QString, QMap<QString, std::vector<double>>>> figures;
  const auto runChild = [&](const QString& binary, const QString& name, const QString& cache, bool keep,
                            const QString& mode = "video-first") {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binary, {"--child", service.baseUrl().toString(), QString::number(warm), mode});
    p.waitForFinished(300000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
      const QJsonObject row = QJsonDocument::fromJson(line).object();
      if (row.isEmpty() || !keep) continue;
      QString kind = row["kind"].toString();
      if (kind == "cold" && cache.endsWith("-first")) kind = "first launch";
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it.value().isDouble()) figures[kind][name][it.key()].push_back(it.value().toDouble());
    }
    if (p.exitCode() != 0) std::fprintf(stderr, "%s: a process ended with %d\n", qPrintable(name), p.exitCode());
  };
  QList<QPair<QString, QString>> binaries{{"ours", QCoreApplication::applicationFilePath()}};
  if (!anchor.isEmpty()) binaries.prepend({"anchor", anchor});
  const QString root = TestEnvironment::root();
  for (const auto& [name, binary] : binaries) {
    // A first launch each, then the registry is kept as on every later launch.
    runChild(binary, name, root + "/cache-" + name + "-first", true);
    runChild(binary, name, root + "/cache-" + name, false);
  }
  for (int round = 0; round < processes; ++round) {
    for (const auto& [name, binary] : binaries) {
      std::printf("round %d: %s\n", round + 1, qPrintable(name));
      std::fflush(stdout);
      const char* modes[] = {"video-first", "photo-first", "video-rested"};
      runChild(binary, name, root + "/cache-" + name, true, modes[round % 3]);
    }
  }

  const QStringList stages{"shown", "source", "loaded", "sink", "frame", "poster", "painted", "playToFrame", "mainCpu", "mainGap"};
  std::printf("\nms from asking quick look for the clip (p50 / max over n openings; -1: never)\n");
  for (const QString kind :
       {"first launch", "cold", "cold, rested", "first video", "warm", "step", "photo, first look", "photo"}) {
    for (const auto& [name, binary] : binaries) {
      const auto& stageValues = figures[kind][name];
      if (stageValues.isEmpty()) continue;
      std::printf("%-12s %-6s n=%-2zu", qPrintable(kind), qPrintable(name), stageValues["painted"].size());
      for (const QString& stage : stages) {
        const std::vector<double>& v = stageValues.value(stage);
        if (v.empty()) continue;
        std::printf("  %s %.0f/%.0f", qPrintable(stage), percentile(v, 0.5), percentile(v, 1.0));
      }
      std::printf("\n");
    }
  }
  return 0;
}
