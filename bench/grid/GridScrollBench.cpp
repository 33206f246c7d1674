// Frame times of the gallery grid scrolled from the top to the bottom of a library of 100,000
// stacks, with thumbnails loaded through the thumbnail loader from a stand-in service as the
// cards come into view. A frame is everything the main thread does for one scroll step: the
// scroll, the repaint, and the events that arrived meanwhile (pages, thumbnails).
//
//   QT_QPA_PLATFORM=offscreen grid-scroll-bench [stacks] [pixels per frame] [--no-thumbnails | --paced]
//
// Unpaced, each frame starts when the last one is done (a fling far faster than a screen shows);
// paced, frames start every 16.7 ms and the loads that finish meanwhile are shown. Paced runs
// report the intervals between frame starts, the share of the cards on screen that show their
// picture in each frame, and the resident memory along the way.

#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"

#include "core/Settings.h"
#include "core/AllocatorTuning.h"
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

#include <malloc.h>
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

// A 3:2 photo-like JPEG, as the service sends for a request of `edge` pixels.
QByteArray thumbnailJpeg(int edge) {
  const int w = edge, h = edge * 2 / 3;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(70, 120, 190));
  sky.setColorAt(1, QColor(230, 180, 120));
  p.fillRect(image.rect(), sky);
  p.setBrush(QColor(40, 70, 40));
  p.drawEllipse(QPointF(w / 2.0, h * 1.12), w * 0.62, h * 0.37);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // As the application does, unless asked to measure without it.
  const bool mallocPolicy = qEnvironmentVariableIsEmpty("GRID_BENCH_DEFAULT_MALLOC");
  if (mallocPolicy) AllocatorTuning::capArenas();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  QApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int step = argc > 2 ? std::atoi(argv[2]) : 240;

  const long rssStart = processStatusKiB("VmRSS:");
  FakeService service;
  service.onSequence("GET", "api/gallery", pages(total));
  const long rssPages = processStatusKiB("VmRSS:");
  const bool thumbnails = !(argc > 3 && QByteArray(argv[3]) == "--no-thumbnails");
  const bool paced = argc > 3 && QByteArray(argv[3]) == "--paced";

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
  const long rssStore = processStatusKiB("VmRSS:");
  std::printf("stacks loaded: %zu in %.1f s; RSS at start %ld MiB, with the stand-in's pages %ld MiB, with the "
              "store %ld MiB (%zu bytes a stack record); allocator arenas %s\n",
              store.stacks().size(), loading.elapsed() / 1000.0, rssStart / 1024, rssPages / 1024, rssStore / 1024,
              sizeof(GalleryStack), mallocPolicy ? "capped" : "uncapped (glibc default)");

  NativeGalleryView view(store, loader);
  view.resize(1280, 800);
  view.show();
  QCoreApplication::processEvents();
  GalleryCollectionView& grid = view.collectionView();
  grid.layoutNow();
  QScrollBar* bar = grid.verticalScrollBar();
  const int edge = NativeGalleryView::thumbnailSize(grid.gridLayout().itemSide(), grid.devicePixelRatioF());
  if (thumbnails) service.on("GET", "api/thumbnail", {200, thumbnailJpeg(edge), std::chrono::milliseconds(0), "image/jpeg"});
  std::printf("grid: %d items, %d columns of %.0f px, content %d px, %d px per frame, thumbnails of %d px\n",
              grid.itemCount(), grid.gridLayout().itemsPerRow(), grid.gridLayout().itemSide(),
              bar->maximum() + grid.viewport()->height(), step, edge);
  const long rssBefore = processStatusKiB("VmRSS:");

  std::vector<double> wall, cpu, paint, intervals, shares;
  std::vector<long> rssAlong;
  qint64 shownImages = 0, shownCards = 0;
  int thumbnailRequests = 0;
  QElapsedTimer frame, clock;
  clock.start();
  qint64 lastStart = -1;
  const int frames = bar->maximum() / step + 1;
  int n = 0;
  for (int y = 0; y <= bar->maximum(); y += step, ++n) {
    frame.start();
    const qint64 start = clock.nsecsElapsed();
    if (lastStart >= 0) intervals.push_back((start - lastStart) / 1e6);
    lastStart = start;
    const double cpuStart = threadCpuMs();
    bar->setValue(y);
    grid.viewport()->repaint();
    paint.push_back(threadCpuMs() - cpuStart);
    QCoreApplication::processEvents();
    cpu.push_back(threadCpuMs() - cpuStart);
    wall.push_back(frame.nsecsElapsed() / 1e6);
    if (paced) {
      // What this frame showed: the cards at least partly inside the viewport.
      int cards = 0, pictures = 0;
      for (const auto& [index, card] : grid.visibleItems()) {
        const QRectF f = grid.itemFrame(index);
        if (f.bottom() <= y || f.top() >= y + grid.viewport()->height()) continue;
        ++cards;
        pictures += card->showsPlaceholder() ? 0 : 1;
      }
      shownCards += cards;
      shownImages += pictures;
      if (cards > 0) shares.push_back(100.0 * pictures / cards);
    }
    // Until the next frame is due: events as they come, in naps of at most half a millisecond.
    while (paced && frame.nsecsElapsed() < 16'666'667) {
      QCoreApplication::processEvents();
      const qint64 left = 16'666'667 - frame.nsecsElapsed();
      if (left > 0) {
        const timespec nap{0, long(std::min<qint64>(left, 500'000))};
        nanosleep(&nap, nullptr);
      }
    }
    if (n % 1000 == 999) {
      // The stand-in service keeps every request; counted and let go so its memory stays out of the figures.
      thumbnailRequests += service.count("GET", "api/thumbnail");
      service.clearRequests();
    }
    if ((n + 1) % std::max(1, frames / 10) == 0) rssAlong.push_back(processStatusKiB("VmRSS:") / 1024);
  }
  thumbnailRequests += service.count("GET", "api/thumbnail");
  report("wall time per frame", wall);
  report("main-thread CPU per frame", cpu);
  report("  of which scroll + paint", paint);
  if (paced) report("interval between frame starts", intervals);
  std::printf("memory: RSS before scroll %ld MiB, after %ld MiB, peak %ld MiB; loader cache %.0f MiB (%d images, "
              "budget %lld MiB); card cache %.0f MiB (%d images, budget %lld MiB)\n",
              rssBefore / 1024, processStatusKiB("VmRSS:") / 1024, processStatusKiB("VmHWM:") / 1024,
              memory->totalCost() / 1048576.0, memory->count(), ThumbnailLoader::kMemoryCostLimit / 1048576,
              GalleryCollectionItem::memoryThumbnails().totalCost() / 1048576.0,
              GalleryCollectionItem::memoryThumbnails().count(), GalleryCollectionItem::kSharedCacheCost / 1048576);
  const struct mallinfo2 heap = mallinfo2();
  std::printf("malloc: %zu MiB in use in heaps, %zu MiB free in heaps, %zu MiB in direct blocks\n",
              heap.uordblks >> 20, heap.fordblks >> 20, heap.hblkhd >> 20);
  std::printf("RSS at each tenth of the scroll (MiB):");
  for (const long mib : rssAlong) std::printf(" %ld", mib);
  std::printf("\nthumbnail requests served: %d\n", thumbnailRequests);
  if (paced) {
    std::vector<double> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    const auto below = std::count_if(shares.begin(), shares.end(), [](double s) { return s < 90; });
    std::printf("cards on screen with their thumbnail: %.1f %% over all frames; per frame min %.1f %%, p1 %.1f %%, "
                "p5 %.1f %%, p50 %.1f %%; frames under 90 %%: %td of %zu\n",
                100.0 * shownImages / std::max<qint64>(1, shownCards), sorted.front(), sorted[sorted.size() / 100],
                sorted[sorted.size() * 5 / 100], sorted[sorted.size() / 2], below, shares.size());
  }
  return 0;
}
