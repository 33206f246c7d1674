// Memory-tier hit time of ThumbnailLoader: the synchronous look-up views use while they lay
// out, and an awaited image() answered from memory.
//
//   thumbnail-loader-bench

#include "core/Clock.h"
#include "core/ServiceHttp.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"
#include "thumbnails/ThumbnailMemoryCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kLookups = 200000;

double nanosSince(Steady::time_point start) {
  return std::chrono::duration<double, std::nano>(Steady::now() - start).count();
}

// Takes its own copy because it sorts, so the caller's samples keep their order. It needs at least
// one sample: with 200000 it reads index 100000 for the median and 198000 for p99.
void report(const char* what, std::vector<double> nanos) {
  std::sort(nanos.begin(), nanos.end());
  std::printf("%-38s p50 %6.0f ns  p99 %6.0f ns\n", what, nanos[nanos.size() / 2], nanos[nanos.size() * 99 / 100]);
}

// The lists come by value so that the coroutine owns them across suspensions; the loader is a
// reference and must outlive the task. Look-ups are awaited one at a time, and each sample
// includes creating and resuming the inner task.
QCoro::Task<std::vector<double>> awaitHits(ThumbnailLoader& loader, std::vector<QUrl> urls, std::vector<int> order) {
  std::vector<double> nanos;
  nanos.reserve(order.size());
  for (int i : order) {
    const auto start = Steady::now();
    const QImage image = co_await loader.image(urls[i]);
    nanos.push_back(nanosSince(start));
    if (image.isNull()) std::printf("unexpected miss\n");
  }
  co_return nanos;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  // A full memory tier: its count limit of grid-sized thumbnails.
  auto memory = std::make_shared<ThumbnailMemoryCache>(ThumbnailLoader::kMemoryCountLimit, ThumbnailLoader::kMemoryCostLimit);
  std::vector<QUrl> urls;
  for (int i = 0; i < ThumbnailLoader::kMemoryCountLimit; ++i) {
    urls.push_back(ServiceHttp::endpoint(ServiceHttp::defaultBaseUrl(), QStringLiteral("api/thumbnail"),
                                         {{"path", QStringLiteral("/home/me/Pictures/2024/旅行/IMG_%1.JPG").arg(i)}, {"size", "240"}}));
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Images go straight into the cache under the loader's own key for the URL, so no service has
    // to run for the look-ups to hit.
    memory->insert(ThumbnailLoader::keyFor(urls.back()), image);
  }
  ThumbnailLoader loader(dir.path(), Clock::system(), PhotoLibraryImageProvider::system(), memory);

  // A fixed seed and one shared order make both measurements ask for the same URLs in the same
  // sequence, repeats included.
  std::mt19937 random(7);
  std::vector<int> order(kLookups);
  for (int& i : order) i = int(random() % urls.size());

  std::vector<double> nanos;
  // Room is reserved up front so that the vector doesn't reallocate between timed look-ups.
  nanos.reserve(kLookups);
  for (int i : order) {
    const auto start = Steady::now();
    const QImage image = loader.cachedImage(urls[i]);
    nanos.push_back(nanosSince(start));
    // Checked after the sample is taken, so the test isn't timed. A miss is printed but its time
    // stays in the figures.
    if (image.isNull()) std::printf("unexpected miss\n");
  }
  std::printf("%d look-ups over %zu cached thumbnails\n", kLookups, urls.size());
  report("cachedImage (synchronous)", nanos);
  // waitFor blocks until the task is done, so the loader and the application object outlive the
  // coroutine.
  report("co_await image() answered from memory", QCoro::waitFor(awaitHits(loader, urls, order)));
  return 0;
}
