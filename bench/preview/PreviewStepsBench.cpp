// Holding an arrow key in the photo preview, as the QA probe does: 200 steps through the
// gallery's stacks, one every 16 ms, under the frame recorder, with each step's work on the
// main thread timed (the step itself, then the layout and paint it causes). The store runs over
// the fake service; the grid's cached copies are 480-pixel pictures and the service answers a
// picture after a few milliseconds, as a warm local service does.
//
//   QT_QPA_PLATFORM=offscreen preview-steps-bench [runs=3] [steps=200]
//
// PREVIEW_BENCH_PAINTS=1 adds the paint time of each kind of widget (PREVIEW_BENCH_PAINTS_TREE=1:
// by its place in the tree).

#include "gallery/NativeGalleryStore.h"
#include "gallery/NativePhotoPreview.h"
#include "shell/FrameIntervalRecorder.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <vector>

namespace {

// The seed alone sets the colours: hues advance 37 degrees per seed, with the far corner 120
// further on, so seed 1 runs from hue 37 to hue 157. The same seed at another size gives the same
// picture scaled.
QImage picture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 200));
  gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 60));
  p.fillRect(image.rect(), gradient);
  return image;
}

// Sorts its own copy, so the caller's series stays in step order. The rank is the count times p,
// rounded down and capped at the last value: 200 values at 0.95 give index 190. Needs at least one
// value.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Paint time per widget class.
class TimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Every event still goes through the base class; only paints are timed, and only while timing is
  // on. A paint that sends another paint from inside itself is counted in both entries.
  bool notify(QObject* receiver, QEvent* event) override {
    if (!timing || event->type() != QEvent::Paint) return QApplication::notify(receiver, event);
    QElapsedTimer t;
    t.start();
    const bool result = QApplication::notify(receiver, event);
    QString name = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') + receiver->objectName();
    if (qEnvironmentVariableIntValue("PREVIEW_BENCH_PAINTS_TREE") == 1) {
      // Ancestors are appended innermost first, so equal widgets under different parents get
      // entries of their own.
      for (QObject* o = receiver->parent(); o; o = o->parent()) name += QLatin1Char('<') + QString::fromLatin1(o->metaObject()->className());
    }
    // A name seen for the first time starts at zero ms and zero paints.
    auto& [ms, count] = paints[name];
    ms += double(t.nsecsElapsed()) / 1e6;
    ++count;
    return result;
  }
  bool timing = false;
  std::map<QString, std::pair<double, int>> paints;
};

}  // namespace

int main(int argc, char** argv) {
  TimingApplication app(argc, argv);
  app.timing = qEnvironmentVariableIntValue("PREVIEW_BENCH_PAINTS") == 1;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 200;

  FakeService service;
  // The 20 spare stacks keep the stepping clear of the gallery's end: 200 steps from the first
  // stack reach index 200 of 220.
  const QJsonArray stacks = GalleryJson::stacks("s", 0, steps + 20, [](GalleryJson::Stack& s, int i) {
    s.fileSize = 9'800'000 + i * 1013;
    s.displayMore = {{"width", 6000},
                     {"height", 4000},
                     {"capture_time", QStringLiteral("2024-06-02 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))},
                     {"camera_model", i % 2 ? "X-T5" : "Canon EOS R5"}};
    s.more = {{"category", "风景"}, {"source", "相机"}};
    // Stacks 2, 5, 8 and so on also carry a RAW file.
    if (i % 3 == 2) s.rawInfo = {{"file_path", "/lib/" + s.id + ".ARW"}, {"file_name", s.id + ".ARW"}, {"file_ext", "ARW"}};
  });
  service.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(stacks, stacks.size())));
  NativeGalleryStore store(service.baseUrl());
  store.reload();
  // More than `steps` stacks must be there, as that many moves from index 0 end on index `steps`.
  // Nothing here asks for a further page, so the first reply has to bring them all.
  if (!runUntil([&] { return !store.isLoading() && store.stacks().size() > size_t(steps); }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "the store did not load\n");
    return 1;
  }

  // Drawn before any timing, so a loader only hands out a shared copy instead of painting a
  // picture during a step.
  std::vector<QImage> grid, full, tiles;
  for (int i = 0; i < 8; ++i) {
    grid.push_back(picture(480, 320, i));
    full.push_back(picture(2400, 1600, i));
    tiles.push_back(picture(160, 107, i));
  }
  // The same path picks the same seed at every size, so a photo keeps its colours as sharper
  // copies arrive. The 8 must match the number of pictures made above.
  const auto seedOf = [](const QUrl& url) { return int(qHash(QUrlQuery(url).queryItemValue("path")) % 8); };
  NativePhotoPreview::Loaders loaders;
  loaders.cachedImage = [&](QUrl url) { return grid[size_t(seedOf(url))]; };
  // After the wait the coroutine still reads its captures through this closure, so the closure and
  // the vectors must outlive every pending call. The URL is taken by value and lives in the
  // coroutine itself.
  loaders.image = [&](QUrl url) -> QCoro::Task<QImage> {
    const int size = QUrlQuery(url).queryItemValue("size").toInt();
    // A full picture takes longer than one 16 ms pause, so it arrives when later steps are already
    // under way.
    QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(size >= 2400 ? 30 : 4));
    co_await std::move(waiting);
    // A request for 1600 gets the 480-pixel picture; a URL without a size reads as 0 and gets a
    // tile.
    co_return size >= 2400 ? full[size_t(seedOf(url))] : size >= 480 ? grid[size_t(seedOf(url))] : tiles[size_t(seedOf(url))];
  };
  loaders.exif = [](QString) -> QCoro::Task<PhotoExifSummary> {
    co_return PhotoExifSummary{.lensModel = QStringLiteral("XF16-55mmF2.8 R LM WR"),
                               .focalLength = QStringLiteral("35 mm"),
                               .aperture = QStringLiteral("f/2.8"),
                               .shutter = QStringLiteral("1/250 s"),
                               .iso = QStringLiteral("ISO 400"),
                               .colorProfile = QStringLiteral("sRGB IEC61966-2.1")};
  };

  for (int run = 0; run < runs; ++run) {
    NativePhotoPreview preview(store.stacks().front(), store, false, {}, loaders);
    preview.resize(1480, 920);
    preview.show();
    // Lets the opening's own loads and paints pass before the recorder and the step timers start.
    runFor(std::chrono::milliseconds(800));
    std::vector<double> stepMs, paintMs;
    FrameIntervalRecorder recorder(&preview);
    recorder.start();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < steps; ++i) {
      QElapsedTimer t;
      t.start();
      preview.navigatePreview(1);
      stepMs.push_back(double(t.nsecsElapsed()) / 1e6);
      // What the step posted (layout, the repaint of what it changed), as the event loop runs it next.
      t.restart();
      QCoreApplication::sendPostedEvents();
      // Loader waits that have run out can also resume here, so their work may count towards this
      // figure.
      QCoreApplication::processEvents();
      paintMs.push_back(double(t.nsecsElapsed()) / 1e6);
      // The pause comes on top of the work: 4 ms of step and paint make a step of about 20 ms, or
      // 50 a second.
      runFor(std::chrono::milliseconds(16));
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const QJsonObject frames = recorder.stopAndSummarize();
    std::printf("run %d: %d steps in %.2f s (%.1f a second); step p50 %.2f p95 %.2f ms; layout+paint p50 %.2f p95 %.2f ms; "
                "callbacks %.1f Hz, p50 %.1f p95 %.1f ms\n",
                run + 1, steps, seconds, steps / seconds, percentile(stepMs, 0.5), percentile(stepMs, 0.95),
                percentile(paintMs, 0.5), percentile(paintMs, 0.95), frames["averageCallbackHz"].toDouble(),
                frames["p50CallbackMs"].toDouble(), frames["p95CallbackMs"].toDouble());
    // Empty unless paint timing is on. The totals also include the opening and the 800 ms before
    // the first step, since the map is cleared only after each run's report.
    for (const auto& [name, entry] : app.paints) {
      std::printf("  %-48s %5d paints, %8.1f ms, %.2f ms each\n", qPrintable(name), entry.second, entry.first,
                  entry.first / entry.second);
    }
    app.paints.clear();
    std::fflush(stdout);
  }
  return 0;
}
