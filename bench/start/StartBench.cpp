// Start-up as the user meets it: the application's engine launches orvane-core and probes it
// as at launch, the gallery store asks for its first page, and the grid (1280 × 800) loads the
// thumbnails of its first screen; then the engine stops the service. Each round launches the
// service twice: over an empty index (the anchor: what the launch costs whatever the library)
// and over a library of 100,000 photos whose newest 48 stacks are real JPEGs. The first round
// finds the service's thumbnail cache empty, as after an earlier session the later ones do too
// (the cache lives in the service's memory). The app's own thumbnail tiers start empty every time.
//
//   QT_QPA_PLATFORM=offscreen start-bench [photos] [rounds] [port]

#include "../support/SyntheticLibrary.h"

#include "core/NativeEngine.h"
#include "core/ServiceHttp.h"
#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "core/AllocatorTuning.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRealStacks = 48;

// Real camera-shaped JPEGs as the newest stacks of the index, so the first screen shows them.
void addRealStacks(orvane::Database& db, const fs::path& folder) {
  fs::create_directories(folder);
  db.write([&](orvane::Connection& c) {
    auto file = c.prepare(R"sql(
      INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, capture_time, capture_month,
        capture_year, media_type, source, volume, source_root, stack_id, online, indexed_at)
      VALUES (?1, ?2, 'jpg', ?3, ?1, 1, 0, 3000, 2000, ?4, '2030-01', '2030', 'photo', '相机', '本机', ?3, ?5, 1, 0))sql");
    auto stack = c.prepare(
        "INSERT INTO stacks (stack_id, group_key, display_path, sort_time, online) VALUES (?1, ?2, ?2, ?3, 1)");
    for (int i = 0; i < kRealStacks; ++i) {
      QImage image(3000, 2000, QImage::Format_RGB32);
      QPainter painter(&image);
      QLinearGradient sky(0, 0, 0, 2000);
      sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 110, 210));
      sky.setColorAt(1, QColor::fromHsv((i * 53) % 360, 160, 120));
      painter.fillRect(image.rect(), sky);
      painter.setBrush(QColor::fromHsv((i * 71) % 360, 200, 80));
      painter.drawEllipse(QPointF(1500, 2300), 1900, 900);
      painter.end();
      const std::string path = (folder / ("start_" + std::to_string(i) + ".jpg")).string();
      image.save(QString::fromStdString(path), "JPEG", 88);
      char time[32];
      std::snprintf(time, sizeof time, "2030:01:01 00:%02d:%02d", i / 60, i % 60);
      const std::string id = "start_" + std::to_string(i);
      file.reset();
      file.bind(1, path).bind(2, fs::path(path).filename().string()).bind(3, folder.string()).bind(4, time).bind(5, id).run();
      stack.reset();
      stack.bind(1, id).bind(2, path).bind(3, time).run();
    }
    orvane::Revision::bump(c, {"gallery"});
  });
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ::usleep(200);
  }
  return true;
}

struct Launch {
  double ready = 0, page = 0, first = -1, screen = 0, stop = 0;
  size_t stacks = 0;
  int cards = 0, pictures = 0;
  bool whole = false;
};

// One launch of the service over the index in serviceDir, through the application's engine.
std::optional<Launch> launch(const QUrl& base, const fs::path& dir, const fs::path& serviceDir, bool screen) {
  qputenv("ORVANE_CORE_DATA_DIR", QByteArray::fromStdString(serviceDir.string()));
  Launch l;
  QElapsedTimer clock;
  NativeEngine::Options options;
  options.baseUrl = base;
  options.resourcesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane");
  options.logFile = QString::fromStdString((dir / "service.log").string());
  NativeEngine engine(options);
  clock.start();
  engine.start();
  if (!runUntil([&] { return engine.serverReady() || engine.phase().isFailed(); }, 30000) || !engine.serverReady()) {
    std::printf("the service did not start: %s\n", qPrintable(engine.phase().message()));
    return std::nullopt;
  }
  l.ready = clock.nsecsElapsed() / 1e6;
  NativeGalleryStore store(engine.baseURL());
  store.reload();
  runUntil([&] { return !store.isLoading(); }, 30000);
  l.page = clock.nsecsElapsed() / 1e6;
  l.stacks = store.stacks().size();
  if (screen) {
    QTemporaryDir thumbs;
    ThumbnailLoader loader(thumbs.path(), Clock::system(), PhotoLibraryImageProvider::system());
    NativeGalleryView view(store, loader);
    view.resize(1280, 800);
    view.show();
    GalleryCollectionView& grid = view.collectionView();
    grid.layoutNow();
    const auto onScreen = [&] {
      int cards = 0, pictures = 0;
      for (const auto& [index, card] : grid.visibleItems()) {
        if (grid.itemFrame(index).top() >= grid.viewport()->height()) continue;
        ++cards;
        pictures += card->showsPlaceholder() ? 0 : 1;
      }
      if (pictures > 0 && l.first < 0) l.first = clock.nsecsElapsed() / 1e6;
      return std::pair(cards, pictures);
    };
    l.whole = runUntil([&] {
      const auto [cards, pictures] = onScreen();
      return cards > 0 && pictures == cards;
    }, 30000);
    l.screen = clock.nsecsElapsed() / 1e6;
    std::tie(l.cards, l.pictures) = onScreen();
  }
  QElapsedTimer stopping;
  stopping.start();
  engine.shutdown();
  l.stop = stopping.nsecsElapsed() / 1e6;
  return l;
}

double loadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  AllocatorTuning::capArenas();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int port = argc > 3 ? std::atoi(argv[3]) : 18873;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-start-" + std::to_string(::getpid()));
  const fs::path serviceDir = dir / "service";
  const fs::path emptyDir = dir / "service-empty";
  fs::create_directories(serviceDir);
  fs::create_directories(emptyDir);
  qputenv("HOME", QByteArray::fromStdString(dir.string()));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "data").string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir / "state").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir / "cache").string()));
  QApplication app(argc, argv);
  {
    orvane::Database db((serviceDir / "index.sqlite").string());
    bench::library::fill(db, photos);
    addRealStacks(db, dir / "photos");
  }
  { orvane::Database empty((emptyDir / "index.sqlite").string()); }
  const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
  std::printf("%d photos + %d real JPEGs, service on port %d\n", photos, kRealStacks, port);

  for (int round = 1; round <= rounds; ++round) {
    const double load = loadAverage();
    const std::optional<Launch> empty = launch(base, dir, emptyDir, false);
    const std::optional<Launch> full = launch(base, dir, serviceDir, true);
    if (!empty || !full) return 1;
    std::printf("round %d, load %.1f: empty index: service answers %.0f ms, first page %.0f ms, stop %.0f ms\n", round,
                (load + loadAverage()) / 2, empty->ready, empty->page, empty->stop);
    std::printf("  %d photos: service answers %.0f ms, first page (%zu stacks) %.0f ms (%.2fx the empty index's), "
                "first thumbnail %.0f ms, first screen %s %.0f ms (%d of %d cards), stop %.0f ms\n",
                photos, full->ready, full->stacks, full->page, full->page / empty->page, full->first,
                full->whole ? "whole" : "NOT whole", full->screen, full->pictures, full->cards, full->stop);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
