// Start-up without a gallery snapshot over a synthetic library: the application's engine
// launches orvane-core and probes it as at launch, the gallery store asks for its first page,
// and the grid (1280 × 800) loads the thumbnails of its first screen; then the engine stops
// the service. Each round is a new launch over the same index; the first finds the service's
// thumbnail cache empty, the later ones find it filled, as after an earlier session. The app's
// own thumbnail tiers start empty every round. The newest 48 stacks are real JPEGs. The
// anchor launches the same service by hand and probes it every millisecond: when it can
// answer at the soonest, and how long its SIGTERM takes.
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

}  // namespace

int main(int argc, char** argv) {
  AllocatorTuning::capArenas();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int port = argc > 3 ? std::atoi(argv[3]) : 18873;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-start-" + std::to_string(::getpid()));
  const fs::path serviceDir = dir / "service";
  fs::create_directories(serviceDir);
  qputenv("HOME", QByteArray::fromStdString(dir.string()));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "data").string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir / "state").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir / "cache").string()));
  qputenv("ORVANE_CORE_DATA_DIR", QByteArray::fromStdString(serviceDir.string()));
  QApplication app(argc, argv);
  {
    orvane::Database db((serviceDir / "index.sqlite").string());
    bench::library::fill(db, photos);
    addRealStacks(db, dir / "photos");
  }
  const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
  std::printf("%d photos + %d real JPEGs, service on port %d\n", photos, kRealStacks, port);

  const QUrl probe = ServiceHttp::endpoint(base, QStringLiteral("api/gallery/progress"));
  for (int round = 1; round <= rounds; ++round) {
    {
      QProcess service;
      service.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane/orvane-core"));
      service.setArguments({QStringLiteral("--server-only")});
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("ORVANE_HOST"), QStringLiteral("127.0.0.1"));
      env.insert(QStringLiteral("ORVANE_PORT"), QString::number(port));
      service.setProcessEnvironment(env);
      service.setStandardOutputFile(QProcess::nullDevice());
      service.setStandardErrorFile(QProcess::nullDevice());
      QElapsedTimer clock;
      clock.start();
      service.start();
      bool answered = false;
      while (!answered && clock.elapsed() < 30000) {
        answered = QCoro::waitFor(ServiceHttp::get(probe, std::chrono::seconds(3))).status == 200;
        if (!answered) ::usleep(1000);
      }
      const double ready = clock.nsecsElapsed() / 1e6;
      QElapsedTimer stopping;
      stopping.start();
      service.terminate();
      service.waitForFinished(5000);
      std::printf("round %d anchor: orvane-core by hand, probed every 1 ms: answers %.0f ms, SIGTERM to exit %.0f ms\n",
                  round, ready, stopping.nsecsElapsed() / 1e6);
    }
    QElapsedTimer clock;
    NativeEngine::Options options;
    options.baseUrl = base;
    options.resourcesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane");
    options.logFile = QString::fromStdString((dir / "service.log").string());
    NativeEngine engine(options);
    clock.start();
    engine.start();
    if (!runUntil([&] { return engine.serverReady() || engine.phase().isFailed(); }, 30000) || !engine.serverReady()) {
      std::printf("round %d: the service did not start: %s\n", round, qPrintable(engine.phase().message()));
      return 1;
    }
    const double ready = clock.nsecsElapsed() / 1e6;

    NativeGalleryStore store(base);
    store.reload();
    runUntil([&] { return !store.isLoading(); }, 30000);
    const double page = clock.nsecsElapsed() / 1e6;

    QTemporaryDir thumbs;
    ThumbnailLoader loader(thumbs.path(), Clock::system(), PhotoLibraryImageProvider::system());
    NativeGalleryView view(store, loader);
    view.resize(1280, 800);
    view.show();
    GalleryCollectionView& grid = view.collectionView();
    grid.layoutNow();
    double first = -1;
    const auto onScreen = [&] {
      int cards = 0, pictures = 0;
      for (const auto& [index, card] : grid.visibleItems()) {
        if (grid.itemFrame(index).top() >= grid.viewport()->height()) continue;
        ++cards;
        pictures += card->showsPlaceholder() ? 0 : 1;
      }
      if (pictures > 0 && first < 0) first = clock.nsecsElapsed() / 1e6;
      return std::pair(cards, pictures);
    };
    const bool all = runUntil([&] {
      const auto [cards, pictures] = onScreen();
      return cards > 0 && pictures == cards;
    }, 30000);
    const double screen = clock.nsecsElapsed() / 1e6;
    const auto [cards, pictures] = onScreen();

    QElapsedTimer stopping;
    stopping.start();
    engine.shutdown();
    const double stop = stopping.nsecsElapsed() / 1e6;
    std::printf("round %d: service answers %.0f ms, first page (%zu stacks) %.0f ms, first thumbnail %.0f ms, "
                "first screen %s %.0f ms (%d of %d cards), stop %.0f ms\n",
                round, ready, store.stacks().size(), page, first, all ? "whole" : "NOT whole", screen, pictures,
                cards, stop);
  }
  fs::remove_all(dir);
  return 0;
}
