// The cull loupe and zoom sheet over a real orvane-core on a generated shooting folder:
//  1. a held → key: four holds of 50 steps, one step every 120 ms. Each step's time to a picture
//     on the stage (the sharp 2600-pixel image or a smaller stand-in) and whether the sharp one
//     came within the step; after each hold, the time to the sharp image once the key rests;
//     the frame intervals of the main thread meanwhile (frame recorder);
//  2. 30 single steps, each after a second's pause (the photos ahead prefetched);
//  3. holding → through the rest of the session at 33 ms a step: the resident memory before and
//     after, and what holds it (allocator, the loader's memory tier);
//  4. the 1:1 zoom sheet of a 24-MP JPEG, five times: time to a sharp 1:1 view and to the whole
//     original decoded.
//
//   QT_QPA_PLATFORM=offscreen cull-views-bench [photos, default 500] [parts, default hold,prefetch,memory,zoom]
// CULL_VIEWS_BENCH_CACHE=<folder> keeps the generated photos there and links them into the
// next run's folder, so side-by-side runs start sooner on the same files.
#include "core/AllocatorTuning.h"
#include "core/Paths.h"
#include "cull/CullLoupeView.h"
#include "cull/CullShortcutSettings.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullStore.h"
#include "shell/FrameIntervalRecorder.h"
#include "thumbnails/ThumbnailLoader.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ProcessStatus.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <malloc.h>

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

// Writes `name` into `folder`: linked from the cache folder when it holds it, else generated
// (and kept there for the next run).
void placePhoto(const QString& folder, const QString& name, int width, int height, quint32 seed) {
  const QString target = folder + "/" + name;
  const QString cacheDir = qEnvironmentVariable("CULL_VIEWS_BENCH_CACHE");
  const QString cached = cacheDir.isEmpty() ? QString() : cacheDir + "/" + name;
  if (!cached.isEmpty() && QFile::exists(cached) && (QFile::link(cached, target) || QFile::copy(cached, target))) {
    // A symbolic link would take the photo out of the folder the service culls; a hard link keeps it in.
    if (QFileInfo(target).isSymLink()) {
      QFile::remove(target);
      QFile::copy(cached, target);
    }
    return;
  }
  const QByteArray bytes = noiseJpeg(width, height, seed);
  QFile file(target);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  if (!cached.isEmpty()) {
    QDir().mkpath(cacheDir);
    QFile keep(cached);
    if (keep.open(QIODevice::WriteOnly)) keep.write(bytes);
  }
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return FrameIntervalRecorder::percentile(values, p);
}

long rollupKiB(const char* field) { return procFileKiB("/proc/self/smaps_rollup", field); }

// The allocator's arenas: how many, and their heaps' sizes.
int arenaCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  if (!stream) return -1;
  malloc_info(0, stream);
  std::fclose(stream);
  const QByteArray xml(text, static_cast<qsizetype>(size));
  std::free(text);
  return static_cast<int>(xml.count("<heap nr="));
}

void printMemory(const char* when) {
  const struct mallinfo2 info = mallinfo2();
  const ThumbnailLoader::MemoryUse tier = ThumbnailLoader::sharedMemoryUse();
  std::printf("  %s: resident %ld MiB (anonymous %ld MiB, files %ld MiB); allocator %d arenas: in use %zu MiB, "
              "free in arenas %zu MiB, mapped blocks %zu MiB; loader memory tier %d images, %lld MiB\n",
              when, processStatusKiB("VmRSS:") / 1024, rollupKiB("Anonymous:") / 1024,
              (rollupKiB("Rss:") - rollupKiB("Anonymous:")) / 1024, arenaCount(), info.uordblks >> 20,
              info.fordblks >> 20, info.hblkhd >> 20, tier.count, static_cast<long long>(tier.bytes >> 20));
}

// A picture on the loupe's stage: the sharp image, or the stand-in the loupe paints until it lands.
bool pictureShown(const CullLoupeView& loupe, NativeCullStore& store) {
  if (loupe.imageShown()) return true;
  const CullPhoto* photo = store.currentPhoto();
  return photo && !ThumbnailLoader::syncCachedImage(store.thumbnailURL(photo->path, 240)).isNull();
}

}  // namespace

int main(int argc, char** argv) {
  TestEnvironment::install();
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(atoi(argv[1]), 240) : 500;
  const QStringList parts = QString::fromLocal8Bit(argc > 2 ? argv[2] : "hold,prefetch,memory,zoom").split(',');

  // Inside the home folder: the service only culls there, on external disks and in library folders.
  const QString folder = Paths::home() + "/Pictures/Bench Shoot";
  QDir().mkpath(folder);
  std::printf("placing %d photos of 3000 × 2000 and one of 6000 × 4000…\n", count);
  for (int i = 0; i < count; ++i) placePhoto(folder, QString("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 3000, 2000, i);
  placePhoto(folder, "BIG_24MP.JPG", 6000, 4000, 9999);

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
  runFor(1s);

  // 1. Four holds of 50 steps, one step every 120 ms.
  if (parts.contains("hold")) {
    std::vector<double> toPicture, toRestSharp;
    int noPicture = 0, sharpInStep = 0, steps = 0;
    FrameIntervalRecorder recorder(&loupe);
    recorder.start();
    for (int hold = 0; hold < 4; ++hold) {
      for (int step = 0; step < 50; ++step, ++steps) {
        QElapsedTimer timer;
        timer.start();
        store.stepPhoto(1);
        if (runUntil([&] { return pictureShown(loupe, store); }, 120ms)) {
          toPicture.push_back(timer.nsecsElapsed() / 1e6);
        } else {
          ++noPicture;
        }
        const qint64 left = 120 - timer.elapsed();
        if (left > 0 && runUntil([&] { return loupe.imageShown(); }, std::chrono::milliseconds(left))) ++sharpInStep;
        const qint64 rest = 120 - timer.elapsed();
        if (rest > 0) runFor(std::chrono::milliseconds(rest));
      }
      // The key rests: the sharp image of the photo it stopped on.
      QElapsedTimer timer;
      timer.start();
      if (runUntil([&] { return loupe.imageShown(); }, 5s)) toRestSharp.push_back(timer.nsecsElapsed() / 1e6);
      runFor(1s);
    }
    const QJsonObject frames = recorder.stopAndSummarize();
    std::printf("\nheld → (4 × 50 steps at 120 ms): a picture at %d of %d steps, after p50 %.1f ms, p99 %.1f ms, max %.1f ms;"
                " the sharp image within the step at %d\n",
                steps - noPicture, steps, percentile(toPicture, 0.5), percentile(toPicture, 0.99),
                percentile(toPicture, 1.0), sharpInStep);
    std::printf("the key rests: sharp after");
    for (double ms : toRestSharp) std::printf(" %.0f ms", ms);
    std::printf(" (%zu of 4 within 5 s)\n", toRestSharp.size());
    std::printf("frame recorder: %s\n", QJsonDocument(frames).toJson(QJsonDocument::Compact).constData());
  }

  // 2. Prefetched steps: a second's pause lets the photos ahead arrive before each step.
  if (parts.contains("prefetch")) {
    std::vector<double> prefetched;
    for (int step = 0; step < 30; ++step) {
      runFor(1000ms);
      QElapsedTimer timer;
      timer.start();
      store.stepPhoto(1);
      if (loupe.imageShown() || runUntil([&] { return loupe.imageShown(); }, 5s)) {
        prefetched.push_back(timer.nsecsElapsed() / 1e6);
      }
    }
    std::printf("loupe, 30 prefetched steps: time to the sharp image p50 %.1f ms, p90 %.1f ms, max %.1f ms\n",
                percentile(prefetched, 0.5), percentile(prefetched, 0.9), percentile(prefetched, 1.0));
  }

  // 3. Holding → through the rest of the session: memory stays bounded.
  if (parts.contains("memory")) {
    std::printf("\nmemory\n");
    printMemory("before holding");
    const int rest = static_cast<int>(store.allPhotos().size());
    for (int step = 0; step < rest; ++step) {
      store.stepPhoto(1);
      runFor(33ms);  // the key repeat of a held arrow
    }
    runFor(2s);
    std::printf("holding → through %d photos:\n", rest);
    printMemory("after");
    std::printf("  peak resident %ld MiB\n", processStatusKiB("VmHWM:") / 1024);
    std::printf("  trims the application ran: %d\n", AllocatorTuning::trimCount());
    QElapsedTimer trimTimer;
    trimTimer.start();
    malloc_trim(0);
    std::printf("  one more malloc_trim took %.1f ms\n", trimTimer.nsecsElapsed() / 1e6);
    printMemory("after it (what the allocator still kept but did not use)");
  }

  // 4. 1:1 of the 24-MP original, looked at in the loupe first, five times.
  const std::vector<CullPhoto> all = store.allPhotos();
  const auto big = std::find_if(all.begin(), all.end(), [](const CullPhoto& p) { return p.fileName == "BIG_24MP.JPG"; });
  if (big != all.end() && parts.contains("zoom")) {
    store.focusPhotoInSession(*big);
    runUntil([&] { return loupe.imageShown(); }, 30s);
    std::vector<double> sharp, whole;
    QString source;
    for (int round = 0; round < 5; ++round) {
      runFor(500ms);
      QElapsedTimer timer;
      timer.start();
      auto* sheet = new CullZoomSheet(store);
      sheet->show();
      if (runUntil([&] { return !sheet->loading(); }, 30s)) sharp.push_back(timer.nsecsElapsed() / 1e6);
      const auto complete = [&] {
        return !sheet->loading() && !sheet->usedPreview() && sheet->image().size() == sheet->imagePixelSize();
      };
      if (runUntil(complete, 30s)) whole.push_back(timer.nsecsElapsed() / 1e6);
      source = QString("%1, %2 × %3").arg(sheet->usedPreview() ? "preview" : "original")
                   .arg(sheet->imagePixelSize().width()).arg(sheet->imagePixelSize().height());
      delete sheet;
    }
    std::printf("\n1:1 of a 24-MP JPEG (%s), 5 openings: sharp 1:1 view after", qPrintable(source));
    for (double ms : sharp) std::printf(" %.0f", ms);
    std::printf(" ms (p50 %.0f); whole original after", percentile(sharp, 0.5));
    for (double ms : whole) std::printf(" %.0f", ms);
    std::printf(" ms (p50 %.0f)\n", percentile(whole, 0.5));
  }
  return 0;
}
