// Quick look over a real orvane-core on a generated folder, as the window shows it
// (1480 × 920): stepping → through the photos one step per 16-ms frame slot, as a held
// arrow key with a fast repeat does. Per step, the main thread's cost of the step and of
// painting the window after it (p50, p95, max), and the frame recorder's intervals.
//
//   QT_QPA_PLATFORM=offscreen quicklook-bench [photos, default 500]
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeQuickLookOverlay.h"
#include "shell/FrameIntervalRecorder.h"
#include "shell/NativeQuickLook.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace std::chrono_literals;

namespace {
// The main thread's own CPU time: on a busy machine the wall clock also counts the time the
// thread waited for a core.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return FrameIntervalRecorder::percentile(values, p);
}

void writePhoto(const QString& path, int i) {
  QImage image(1800, 1200, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 1800, 1200);
  g.setColorAt(0, QColor::fromHsv(i * 37 % 360, 160, 200));
  g.setColorAt(1, QColor::fromHsv(i * 53 % 360, 200, 90));
  p.fillRect(image.rect(), g);
  p.end();
  image.save(path, "JPEG", 85);
}
}  // namespace

int main(int argc, char** argv) {
  TestEnvironment::install();
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(atoi(argv[1]), 20) : 500;

  const QString folder = TestEnvironment::root() + "/library";
  QDir().mkpath(folder);
  std::printf("generating %d photos of 1800 × 1200…\n", count);
  for (int i = 0; i < count; ++i) writePhoto(folder + QString("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), i);

  CoreServiceProcess service;
  if (!service.start() || !service.scanFolder(folder)) {
    std::fprintf(stderr, "the service did not start or scan\n%s\n", qPrintable(service.output()));
    return 1;
  }
  NativeGalleryStore store(service.baseUrl());
  store.reload();
  if (!runUntil([&] { return !store.stacks().empty() && !store.isLoading(); }, 30s)) return 1;
  // Every page first: the steps measure quick look, not the next page's request.
  while (store.hasMore()) {
    store.loadMore();
    if (!runUntil([&] { return !store.isLoadingMore(); }, 30s)) return 1;
  }

  QWidget window;
  window.resize(1480, 920);
  window.show();
  GalleryPhotoSurfaces surfaces;
  NativeQuickLookOverlay::install(surfaces);
  NativeQuickLook quickLook(store, window, surfaces, {});
  quickLook.present(store.stacks().front());
  runFor(1500ms);

  std::vector<double> stepMs, paintMs, stepCpuMs;
  FrameIntervalRecorder recorder(&window);
  recorder.start();
  QElapsedTimer total;
  total.start();
  const double cpuStart = threadCpuMs();
  int moved = 0;
  for (int step = 1; step < count; ++step) {
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    const QString before = quickLook.request() ? quickLook.request()->stackId : QString();
    quickLook.move(1);
    stepMs.push_back(timer.nsecsElapsed() / 1e6);
    if (quickLook.request() && quickLook.request()->stackId != before) ++moved;
    QElapsedTimer painting;
    painting.start();
    window.repaint();
    paintMs.push_back(painting.nsecsElapsed() / 1e6);
    stepCpuMs.push_back(threadCpuMs() - cpu);
    const qint64 left = 16 - timer.elapsed();
    runFor(std::chrono::milliseconds(std::max<qint64>(left, 0)));
  }
  const double seconds = total.nsecsElapsed() / 1e9;
  const double cpuPerStep = (threadCpuMs() - cpuStart) / (count - 1);
  const QJsonObject frames = recorder.stopAndSummarize();
  std::printf("\n%d steps (%d to another photo) in %.2f s: %.1f steps/s (one per 16-ms slot is 62.5)\n", count - 1,
              moved, seconds, (count - 1) / seconds);
  std::printf("step: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", percentile(stepMs, 0.5), percentile(stepMs, 0.95),
              percentile(stepMs, 1.0));
  std::printf("paint: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", percentile(paintMs, 0.5), percentile(paintMs, 0.95),
              percentile(paintMs, 1.0));
  std::printf("main thread CPU per step and its paint: p50 %.2f ms, p95 %.2f ms, max %.2f ms;"
              " with everything else it ran meanwhile %.2f ms a step (%.0f steps/s of work)\n",
              percentile(stepCpuMs, 0.5), percentile(stepCpuMs, 0.95), percentile(stepCpuMs, 1.0), cpuPerStep,
              1000 / std::max(cpuPerStep, 0.01));
  std::printf("frame recorder: %s\n", QJsonDocument(frames).toJson(QJsonDocument::Compact).constData());
  return 0;
}
