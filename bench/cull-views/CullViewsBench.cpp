// The cull loupe and zoom sheet over a real orvane-core on a generated shooting folder:
//  1. stepping → through 200 photos of the loupe, one step every 120 ms (a held key): the time
//     from each step to the sharp 2600-pixel image on screen (p50, p99), and the frame
//     intervals of the main thread meanwhile (frame recorder);
//  2. holding → through 500 photos: the resident memory before and after;
//  3. the 1:1 zoom sheet of a 24-MP JPEG, cold (service cache empty): time to the original.
//
//   QT_QPA_PLATFORM=offscreen cull-views-bench [photos, default 500]
#include "core/Paths.h"
#include "cull/CullLoupeView.h"
#include "cull/CullShortcutSettings.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullStore.h"
#include "shell/FrameIntervalRecorder.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ProcessStatus.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

QByteArray noiseJpeg(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  const QRgb base = qRgb(40 + seed * 37 % 160, 60 + seed * 53 % 140, 80 + seed * 71 % 120);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int n = static_cast<int>(random.bounded(40)) - 20;
      line[x] = qRgb(std::clamp(qRed(base) + n, 0, 255), std::clamp(qGreen(base) + n, 0, 255),
                     std::clamp(qBlue(base) + n, 0, 255));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return FrameIntervalRecorder::percentile(values, p);
}

}  // namespace

int main(int argc, char** argv) {
  TestEnvironment::install();
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(atoi(argv[1]), 210) : 500;

  // Inside the home folder: the service only culls there, on external disks and in library folders.
  const QString folder = Paths::home() + "/Pictures/Bench Shoot";
  QDir().mkpath(folder);
  std::printf("generating %d photos of 3000 × 2000 and one of 6000 × 4000…\n", count);
  for (int i = 0; i < count; ++i) {
    QFile file(folder + QString("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    file.open(QIODevice::WriteOnly);
    file.write(noiseJpeg(3000, 2000, i));
  }
  {
    QFile big(folder + "/BIG_24MP.JPG");
    big.open(QIODevice::WriteOnly);
    big.write(noiseJpeg(6000, 4000, 9999));
  }

  CoreServiceProcess service;
  if (!service.start()) {
    std::fprintf(stderr, "the service did not start\n%s\n", qPrintable(service.output()));
    return 1;
  }
  NativeCullStore store(service.baseUrl());
  await(store.previewFolder(folder));
  if (!store.preview() || store.preview()->scenes.empty()) {
    std::fprintf(stderr, "no preview: %s\n", qPrintable(store.errorMessage().value_or("")));
    return 1;
  }
  await(store.createSession(folder, store.preview()->scenes.front().date, ""));
  if (!store.current()) return 1;
  std::printf("session of %lld photos in %zu groups\n", static_cast<long long>(store.current()->summary.photoCount),
              store.current()->groups.size());

  CullLoupeView loupe(store, CullShortcutSettings::shared());
  loupe.resize(1600, 1000);
  loupe.show();
  store.focusPhotoInSession(store.allPhotos().front());
  runUntil([&] { return loupe.imageShown(); }, 30s);

  // 1. 200 steps, one every 120 ms; each step's time to its sharp image.
  std::vector<double> toSharp;
  int late = 0;
  FrameIntervalRecorder recorder(&loupe);
  recorder.start();
  for (int step = 0; step < 200; ++step) {
    QElapsedTimer timer;
    timer.start();
    store.stepPhoto(1);
    if (loupe.imageShown() || runUntil([&] { return loupe.imageShown(); }, 5s)) {
      toSharp.push_back(timer.nsecsElapsed() / 1e6);
    } else {
      ++late;
    }
    const qint64 left = 120 - timer.elapsed();
    if (left > 0) runFor(std::chrono::milliseconds(left));
  }
  const QJsonObject frames = recorder.stopAndSummarize();
  std::printf("\nloupe, 200 steps at 120 ms: time to the sharp image p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms"
              " (%d not within 5 s)\n",
              percentile(toSharp, 0.5), percentile(toSharp, 0.9), percentile(toSharp, 0.99), percentile(toSharp, 1.0),
              late);
  std::printf("frame recorder: %s\n", QJsonDocument(frames).toJson(QJsonDocument::Compact).constData());

  // 1b. Prefetched steps: a second's pause lets the two photos ahead arrive before each step.
  std::vector<double> prefetched;
  for (int step = 0; step < 30; ++step) {
    runFor(1000ms);
    QElapsedTimer timer;
    timer.start();
    store.stepPhoto(1);
    if (loupe.imageShown() || runUntil([&] { return loupe.imageShown(); }, 5s)) prefetched.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("loupe, 30 prefetched steps: time to the sharp image p50 %.1f ms, p90 %.1f ms, max %.1f ms\n",
              percentile(prefetched, 0.5), percentile(prefetched, 0.9), percentile(prefetched, 1.0));

  // 2. Holding → through the rest of the session: memory stays bounded.
  const long before = processStatusKiB("VmRSS:");
  const int rest = static_cast<int>(store.allPhotos().size());
  for (int step = 0; step < rest; ++step) {
    store.stepPhoto(1);
    runFor(33ms);  // the key repeat of a held arrow
  }
  runFor(2s);
  std::printf("\nholding → through %d photos: resident %ld MiB before, %ld MiB after, peak %ld MiB\n", rest,
              before / 1024, processStatusKiB("VmRSS:") / 1024, processStatusKiB("VmHWM:") / 1024);

  // 3. 1:1 of the 24-MP original, cold.
  const std::vector<CullPhoto> all = store.allPhotos();
  const auto big = std::find_if(all.begin(), all.end(), [](const CullPhoto& p) { return p.fileName == "BIG_24MP.JPG"; });
  if (big != all.end()) {
    store.focusPhotoInSession(*big);
    QElapsedTimer timer;
    timer.start();
    CullZoomSheet sheet(store);
    runUntil([&] { return !sheet.loading(); }, 30s);
    std::printf("\n1:1 of a 24-MP JPEG, cold: %lld ms (%s, %d × %d)\n", static_cast<long long>(timer.elapsed()),
                sheet.usedPreview() ? "preview" : "original", sheet.imagePixelSize().width(),
                sheet.imagePixelSize().height());
  }
  return 0;
}
