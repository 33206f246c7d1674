// Frame times of the gallery grid scrolled from the top to the bottom of a library of 100,000
// stacks, with thumbnails loaded through the thumbnail loader from a stand-in service as the
// cards come into view. A frame is everything the main thread does for one scroll step: the
// scroll, the repaint, and the events that arrived meanwhile (pages, thumbnails).
//
//   QT_QPA_PLATFORM=offscreen grid-scroll-bench [stacks] [pixels per frame] [--no-thumbnails | --paced]
//
// Unpaced, each frame starts when the last one is done (a fling far faster than a screen shows);
// paced, frames start every 16.7 ms and the loads that finish meanwhile are shown.

#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"

#include "core/Settings.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"
#include "thumbnails/ThumbnailMemoryCache.h"

#include "FakeService.h"
#include "GalleryJson.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// CPU time of the calling thread, so a loaded machine's waiting is told apart from our work.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void report(const char* what, std::vector<double> frames) {
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
  const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 1000.0 / 58; });
  std::printf("%s: %zu frames  mean %.2f ms (%.0f fps)  p50 %.2f  p95 %.2f  p99 %.2f  max %.2f ms  over 17.2 ms: %td\n",
              what, frames.size(), mean, 1000.0 / mean, sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
              sorted[sorted.size() * 99 / 100], sorted.back(), over);
}

std::vector<FakeService::Reply> pages(int total) {
  std::vector<FakeService::Reply> out;
  for (int from = 0; from < total; from += int(NativeGalleryStore::kPageSize)) {
    QJsonArray stacks;
    for (int i = from; i < std::min(total, from + int(NativeGalleryStore::kPageSize)); ++i) {
      GalleryJson::Stack stack{.id = QStringLiteral("IMG_%1").arg(i, 6, 10, QLatin1Char('0'))};
      stack.path = "/bench/" + stack.id + ".jpg";
      if (i % 4 == 0) stack.rawInfo = {{"file_name", stack.id + ".ARW"}, {"file_size_mb", 24.5}};
      if (i % 29 == 0) {
        stack.path = "/bench/" + stack.id + ".mp4";
        stack.displayMore = {{"media_type", "video"}, {"duration_sec", 75}};
      }
      stacks.append(GalleryJson::stack(stack));
    }
    out.push_back(GalleryJson::reply(GalleryJson::page(stacks, total)));
  }
  return out;
}

// A 3:2 photo-like JPEG, as the service sends for a 480-pixel request.
QByteArray thumbnailJpeg() {
  QImage image(480, 320, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(70, 120, 190));
  sky.setColorAt(1, QColor(230, 180, 120));
  p.fillRect(image.rect(), sky);
  p.setBrush(QColor(40, 70, 40));
  p.drawEllipse(QPointF(240, 360), 300, 120);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  QApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int step = argc > 2 ? std::atoi(argv[2]) : 240;

  FakeService service;
  service.onSequence("GET", "api/gallery", pages(total));
  const bool thumbnails = !(argc > 3 && QByteArray(argv[3]) == "--no-thumbnails");
  const bool paced = argc > 3 && QByteArray(argv[3]) == "--paced";
  if (thumbnails) service.on("GET", "api/thumbnail", {200, thumbnailJpeg(), std::chrono::milliseconds(0), "image/jpeg"});

  auto memory = std::make_shared<ThumbnailMemoryCache>(ThumbnailLoader::kMemoryCountLimit, ThumbnailLoader::kMemoryCostLimit);
  ThumbnailLoader loader(home.path() + "/thumbs", Clock::system(), PhotoLibraryImageProvider::system(), memory);
  NativeGalleryStore store(service.baseUrl());
  store.reload();
  QElapsedTimer loading;
  loading.start();
  while (store.isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  while (int(store.stacks().size()) < total) {
    store.loadMore();
    while (store.isLoadingMore()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  std::printf("stacks loaded: %zu in %.1f s\n", store.stacks().size(), loading.elapsed() / 1000.0);

  NativeGalleryView view(store, loader);
  view.resize(1280, 800);
  view.show();
  QCoreApplication::processEvents();
  GalleryCollectionView& grid = view.collectionView();
  grid.layoutNow();
  QScrollBar* bar = grid.verticalScrollBar();
  std::printf("grid: %d items, %d columns of %.0f px, content %d px, %d px per frame\n", grid.itemCount(),
              grid.gridLayout().itemsPerRow(), grid.gridLayout().itemSide(), bar->maximum() + grid.viewport()->height(),
              step);
  const long rssBefore = processStatusKiB("VmRSS:");

  std::vector<double> wall, cpu, paint;
  qint64 shownImages = 0, shownCards = 0;
  QElapsedTimer frame;
  for (int y = 0; y <= bar->maximum(); y += step) {
    frame.start();
    const double cpuStart = threadCpuMs();
    bar->setValue(y);
    grid.viewport()->repaint();
    paint.push_back(threadCpuMs() - cpuStart);
    QCoreApplication::processEvents();
    cpu.push_back(threadCpuMs() - cpuStart);
    wall.push_back(frame.nsecsElapsed() / 1e6);
    while (paced && frame.nsecsElapsed() < 16'666'667)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    if (paced) {
      const auto cards = grid.visibleItems();
      shownCards += qint64(cards.size());
      shownImages += std::count_if(cards.begin(), cards.end(), [](const auto& c) { return !c.second->showsPlaceholder(); });
    }
  }
  report("wall time per frame", wall);
  report("main-thread CPU per frame", cpu);
  report("  of which scroll + paint", paint);
  std::printf("memory: RSS before scroll %ld MiB, after %ld MiB, peak %ld MiB; loader cache %.0f MiB (%d images, "
              "budget %lld MiB); card cache %.0f MiB (%d images, budget %lld MiB)\n",
              rssBefore / 1024, processStatusKiB("VmRSS:") / 1024, processStatusKiB("VmHWM:") / 1024,
              memory->totalCost() / 1048576.0, memory->count(), ThumbnailLoader::kMemoryCostLimit / 1048576,
              GalleryCollectionItem::memoryThumbnails().totalCost() / 1048576.0,
              GalleryCollectionItem::memoryThumbnails().count(), GalleryCollectionItem::kSharedCacheCost / 1048576);
  std::printf("thumbnail requests served: %d\n", service.count("GET", "api/thumbnail"));
  if (paced) std::printf("cards on screen with their thumbnail, over all frames: %.1f %%\n", 100.0 * shownImages / shownCards);
  return 0;
}
