// Scans a generated library of many small photos into a real orvane-core while the grid is
// scrolled to row 50, the way the window follows a scan: the file watcher follows it and posts
// index changes, and the gallery refreshes at the pace the window keeps. Reports whether the
// grid ever emptied, whether the stack at the top of the view kept its height, when the list
// was read again, and whether the final total is right.
//
//   QT_QPA_PLATFORM=offscreen gallery-scan-bench [files]   (default 20000)

#include "gallery/GalleryCollectionView.h"
#include "gallery/GalleryLiveRefresh.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"

#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QScrollBar>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// count tiny JPEGs in folder, 500 a subfolder; `age` seconds old, older by one a file.
void generate(const QString& folder, int from, int count, qint64 age) {
  QImage image(16, 12, QImage::Format_RGB32);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (int i = from; i < from + count; ++i) {
    const QString dir = folder + QStringLiteral("/%1").arg(i / 500, 3, 10, QChar('0'));
    QDir().mkpath(dir);
    image.fill(QColor::fromHsv(i % 360, 120, 60 + i % 180));
    const QString path = dir + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QChar('0'));
    image.save(path, "JPEG", 70);
    const utimbuf times{time_t(now - age - i), time_t(now - age - i)};
    utime(path.toLocal8Bit().constData(), &times);
  }
}

int scanStatus(const QUrl& base) {
  const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(base, "api/gallery/progress"), 5s));
  if (reply.status != 200) return -1;
  return QJsonDocument::fromJson(reply.body).object().value("scanning").toBool() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The service's data and its access token where the client looks for them.
  TestEnvironment::install();
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::max(1200, std::atoi(argv[1])) : 20000;
  constexpr int kFirst = 1000;  // indexed before the measured scan
  QTemporaryDir dir;
  const QString library = dir.filePath("Library");
  std::printf("generating %d photos…\n", files);
  generate(library + "/A", 0, kFirst, 86400 * 30);

  CoreServiceProcess service;
  if (!service.start() || !service.scanFolder(library)) {
    std::fprintf(stderr, "the service did not start or scan\n");
    return 1;
  }
  NativeGalleryStore store(service.baseUrl());
  NativeGalleryView view(store);
  view.resize(1036, 700);
  view.show();
  GalleryCollectionView& grid = view.collectionView();
  store.setGridColumns(7);
  store.reload();
  // Down to row 50, loading the pages on the way.
  const int anchorIndex = 50 * 7;
  runUntil([&] {
    grid.layoutNow();
    grid.scrollToItem(std::min(int(view.stacks().size()) - 1, anchorIndex + 40));
    return int(view.stacks().size()) > anchorIndex + 60 && !store.isLoading() && !store.isLoadingMore();
  }, 60s);
  grid.placeItem(anchorIndex, 0);
  QCoreApplication::processEvents();
  const QString anchor = view.stacks()[size_t(anchorIndex)].stackId;

  generate(library + "/B", kFirst, files - kFirst, 0);  // newer: they come on top of the list
  GalleryLiveRefresh pacer(store, Clock::system());
  NotificationHub::shared().observe(Notifications::IndexChanged, &pacer, [&](const QVariantMap& info) {
    pacer.indexChanged(info.value(Notifications::ScanRunningKey).toBool());
  });
  NativeFileWatcher::shared().start(service.baseUrl());

  int refreshes = 0;
  QElapsedTimer clock;
  QStringList refreshTimes;
  QObject::connect(&store, &NativeGalleryStore::reloadTokenChanged, [&] {
    ++refreshes;
    refreshTimes.append(QString::number(clock.isValid() ? clock.elapsed() / 1000.0 : 0.0, 'f', 1));
  });
  const QJsonObject body{{"scan_mode", "custom"}, {"folder_path", library}, {"include_caches", false},
                         {"include_disk_images", false}};
  if (await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/scan/start"), body, 12s)).status != 200) {
    std::fprintf(stderr, "the scan did not start\n");
    return 1;
  }
  NativeFileWatcher::shared().followScan();
  clock.start();
  size_t fewestShown = view.stacks().size();
  int anchorMoves = 0;
  qreal worstShift = 0;
  bool scanning = true;
  qint64 scanMs = 0;
  QElapsedTimer lastPoll;
  lastPoll.start();
  // Until the scan is over and the list has caught up with it.
  while (scanning || store.totalStacks() != files || store.isLoading()) {
    runFor(50ms);
    fewestShown = std::min(fewestShown, view.stacks().size());
    // New stacks above it move the anchor along its row, so its height on screen is what
    // must stay: the row it sits in keeps its place at the top edge.
    const auto& shown = view.stacks();
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const GalleryStack& s) { return s.stackId == anchor; });
    if (at == shown.end()) {
      ++anchorMoves;
    } else {
      const qreal shift = grid.itemFrame(int(at - shown.begin())).top() - grid.verticalScrollBar()->value();
      if (std::abs(shift) > 1) ++anchorMoves;
      worstShift = std::max(worstShift, std::abs(shift));
    }
    if (scanning && lastPoll.elapsed() > 500) {
      lastPoll.restart();
      scanning = scanStatus(service.baseUrl()) != 0;
      if (!scanning) scanMs = clock.elapsed();
    }
    if (clock.elapsed() > 20 * 60 * 1000) break;
  }
  const qint64 caughtUpMs = clock.elapsed();
  std::printf("files %d  scan %.1f s  list caught up %.1f s after the scan ended\n", files, scanMs / 1000.0,
              (caughtUpMs - scanMs) / 1000.0);
  std::printf("refreshes %d, at %s s  fewest stacks shown %zu  anchor off its place in %d samples  "
              "largest offset %.0f px\n",
              refreshes, qPrintable(refreshTimes.join(", ")), fewestShown, anchorMoves, worstShift);
  std::printf("final total %lld of %d: %s; grid never emptied: %s; place kept: %s\n", qlonglong(store.totalStacks()), files,
              store.totalStacks() == files ? "right" : "WRONG", fewestShown > 0 ? "yes" : "NO",
              anchorMoves == 0 ? "yes" : "NO");
  return store.totalStacks() == files && fewestShown > 0 && anchorMoves == 0 ? 0 : 2;
}
