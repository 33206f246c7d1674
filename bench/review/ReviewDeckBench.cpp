// The review deck on a real orvane-core over generated 12-MP JPEGs, on the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen review-deck-bench [photos=120]
//
// 1. Next card sharp when prewarmed: after the prewarm of the neighbours has settled, the time
//    from a step to the new front card's sharp frame on the stage (a paint of the stage
//    included). Anchor: decoding that photo's file at the card's size with QImageReader, as a
//    viewer without a prewarm would before it could show it.
// 2. Decisions at ten a second over 200 cards: the stage's paints per second and the longest
//    gap between two. Anchor: an empty widget repainted by the same 15 ms timer in the same run
//    (what the platform delivers at best).
// 3. Frame memory over 2,000 cards decided as fast as the event loop allows: the review memory's
//    peak bytes and the process's resident size after 200 and after 2,000 cards (no anchor: a
//    bound, 300 MB).

#include "review/NativeReviewStore.h"
#include "review/ReviewCardStage.h"
#include "review/ReviewImageMemory.h"
#include "review/ReviewMediaLoader.h"
#include "review/ReviewPhotoImage.h"
#include "review/ReviewPoolCoordinator.h"

#include "gallery/NativeGalleryStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

QImage picture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 220));
  gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 200, 50));
  p.fillRect(image.rect(), gradient);
  p.setPen(QPen(Qt::white, 18));
  for (int i = 0; i < 40; ++i) p.drawLine(i * 120 + seed, 0, i * 97, height);
  return image;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}

// Counts paints of a widget and the gaps between them.
class PaintClock : public QObject {
 public:
  explicit PaintClock(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  std::vector<double> gaps;
  void reset() {
    paints = 0;
    gaps.clear();
    last_.invalidate();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    ++paints;
    if (last_.isValid()) gaps.push_back(last_.nsecsElapsed() / 1e6);
    last_.start();
    return false;
  }

 private:
  QElapsedTimer last_;
};

bool frontSharp(const NativeReviewStore& store, const ReviewCardStage& stage) {
  const GalleryStack* front = store.current();
  ReviewPhotoImage* photo = front ? stage.photo(front->stackId) : nullptr;
  return photo && photo->frameToDraw() && !photo->frameToDraw()->isDegraded;
}

}  // namespace

int main(int argc, char** argv) {
  // A home of its own: the service's index, token and caches never touch the user's.
  TestEnvironment::install();
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(40, atoi(argv[1])) : 120;
  QTemporaryDir library;
  std::printf("writing %d photos of 4000 x 3000\n", count);
  for (int i = 0; i < count; ++i) {
    picture(4000, 3000, i).save(QDir(library.path()).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), "JPG", 85);
  }
  CoreServiceProcess service;
  if (!service.start() || !service.scanFolder(library.path())) {
    std::printf("the service did not start or scan\n");
    return 1;
  }
  qputenv("ORVANE_PORT", QByteArray::number(service.port()));

  NativeGalleryStore gallery(service.baseUrl());
  NativeReviewStore store(gallery);
  store.setGroupSize(50);
  ReviewCardStage stage(store);
  stage.resize(1100, 740);
  stage.show();
  store.pageShown();
  runUntil([&] { return !store.pool().isLoadingLocal() && !store.items().empty(); }, 60s);
  std::printf("pool %zu, group of %zu\n", store.pool().onlineLocalStacks().size(), store.items().size());

  // 1. The next card, prewarmed.
  std::vector<double> next;
  std::vector<double> anchor;
  for (int step = 0; step < 20 && store.index() + 1 < static_cast<int>(store.items().size()); ++step) {
    runUntil([&] { return frontSharp(store, stage) && ReviewMediaLoader::shared().inFlightLoads() == 0; }, 30s);
    runFor(120ms);  // the prewarm's pause and its loads
    runUntil([&] { return ReviewMediaLoader::shared().inFlightLoads() == 0; }, 30s);
    QElapsedTimer t;
    t.start();
    store.goNext();
    runUntil([&] { return frontSharp(store, stage); }, 10s);
    stage.grab();
    next.push_back(t.nsecsElapsed() / 1e6);

    QImageReader reader(store.current()->displayPhoto.filePath);
    reader.setAutoTransform(true);
    const QSize size = ReviewMediaTarget::targetPixels(stage.cardSize(), 1, 4000, 3000, ReviewMediaTarget::ContentMode::fill);
    QElapsedTimer a;
    a.start();
    reader.setScaledSize(size);
    const QImage decoded = reader.read();
    anchor.push_back(a.nsecsElapsed() / 1e6);
  }
  std::printf("next card sharp, prewarmed: median %.1f ms, p95 %.1f ms | anchor QImageReader at card size: median %.1f ms | ratio %.2f\n",
              percentile(next, 0.5), percentile(next, 0.95), percentile(anchor, 0.5),
              percentile(next, 0.5) / std::max(0.001, percentile(anchor, 0.5)));

  // 2. Decisions at ten a second.
  PaintClock clock(&stage);
  int decided = 0;
  QElapsedTimer run;
  run.start();
  QTimer decide;
  decide.setInterval(100);
  QObject::connect(&decide, &QTimer::timeout, [&] {
    const bool ended = store.phase() == ReviewPhase::summary ||
                       (store.current() && store.index() + 1 == static_cast<int>(store.items().size()) &&
                        store.deck().decision(store.current()->stackId));
    if (ended) store.buildDeck();
    if (const GalleryStack* front = store.current()) {
      const bool cut = decided % 3 == 0;
      store.advanceWithExit(GalleryStack(*front), cut ? ReviewDecision::remove : ReviewDecision::keep,
                            cut ? DeckSwipeDirection::up : DeckSwipeDirection::down);
    }
    ++decided;
  });
  decide.start();
  runUntil([&] { return decided >= 200; }, 60s);
  decide.stop();
  const double seconds = run.nsecsElapsed() / 1e9;
  const double oursFps = clock.paints / seconds;
  const double oursGap = percentile(clock.gaps, 1.0);

  QWidget empty;
  empty.resize(1100, 740);
  empty.show();
  PaintClock emptyClock(&empty);
  QTimer repaint;
  repaint.setInterval(15);
  repaint.setTimerType(Qt::PreciseTimer);
  QObject::connect(&repaint, &QTimer::timeout, &empty, qOverload<>(&QWidget::update));
  repaint.start();
  runFor(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  repaint.stop();
  const double anchorFps = emptyClock.paints / seconds;
  std::printf("200 decisions at 10/s: %.1f paints/s, longest gap %.1f ms | anchor empty widget on the same timer: %.1f paints/s | ratio %.2f\n",
              oursFps, oursGap, anchorFps, oursFps / std::max(0.001, anchorFps));

  // 3. Memory over 2,000 cards.
  qint64 peak = 0;
  double residentAt200 = 0;
  for (int i = 0; i < 2000; ++i) {
    const bool ended = store.phase() == ReviewPhase::summary ||
                       (store.current() && store.index() + 1 == static_cast<int>(store.items().size()) &&
                        store.deck().decision(store.current()->stackId));
    if (ended) store.buildDeck();
    if (const GalleryStack* front = store.current()) {
      store.advanceWithExit(GalleryStack(*front), ReviewDecision::keep, DeckSwipeDirection::down);
    }
    runFor(10ms);
    peak = std::max(peak, ReviewImageMemory::frameCost());
    if (i == 199) residentAt200 = residentMb();
  }
  std::printf("2,000 cards: frame memory peak %.1f MB (limit 128 MiB) | resident %.0f MB after 200, %.0f MB after 2,000\n",
              peak / 1048576.0, residentAt200, residentMb());
  return 0;
}
