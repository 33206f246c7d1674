// Scrolls the GPS studio's panel over N clusters of one day, one synchronous frame at a time
// (24 points a frame, down and back). The clusters come from the offline copy the studio keeps
// (no service runs, so the live check fails and the copy stays on show); the anchor is Qt's
// list widget with N two-line rows of the cards' height, scrolled the same way. Thumbnails are
// left out of both.
#include "../support/Figures.h"

#include "core/NativeColdCache.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSTaggingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Figures;

// Builds the JSON answer the studio would get for this many clusters, three photos each, so
// total_missing_photos is clusters * 3. Everything derives from the index, which makes runs
// repeatable: cluster 125 has photos at 02:05 and the label 05:00–05:20, since the label takes i %
// 24 on its own.
QByteArray listing(int clusters) {
  QJsonArray list;
  for (int i = 0; i < clusters; ++i) {
    QJsonArray photos;
    for (int k = 0; k < 3; ++k) {
      photos.append(QJsonObject{{"file_path", QString("/bench/%1-%2.jpg").arg(i).arg(k)},
                                {"capture_time", QString("2024-05-02 %1:%2:00").arg(i / 60 % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))}});
    }
    list.append(QJsonObject{{"id", QString("local-2024-05-02-%1").arg(i)},
                            {"date", "2024-05-02"},
                            {"time_label", QString("%1:00–%1:20").arg(i % 24, 2, 10, QChar('0'))},
                            {"photo_count", 3},
                            {"photos", photos},
                            {"confidence", i % 3 == 0 ? "high" : "medium"},
                            {"suggested_lat", 31.2 + i * 0.001},
                            {"suggested_lon", 121.4},
                            {"reason", "同日前后锚点跨度 0.4km · 已按道路路线推断落点"}});
  }
  return QJsonDocument(QJsonObject{{"total_missing_photos", clusters * 3}, {"clusters", list}}).toJson(QJsonDocument::Compact);
}

// Travel is capped by the bar's range, so a short list moves by smaller steps instead of resting
// at its end. With 600 frames and enough range, travel is 7200: frame 1 is at 24, frame 300 at
// 7200, frame 599 back at 24.
template <class Scroller>
Figures scroll(QScrollBar* bar, QWidget* viewport, int frames) {
  Figures f;
  const int travel = std::min(bar->maximum(), frames / 2 * 24);
  QElapsedTimer t;
  for (int i = 0; i < frames; ++i) {
    const int half = frames / 2;
    const int y = i < half ? i * travel / half : (frames - i) * travel / half;
    t.start();
    bar->setValue(y);
    // repaint() paints before it returns; update() would only queue the work, and the timer would
    // miss it.
    viewport->repaint();
    f.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return f;
}

// The ratio is ours over the anchor's mean, so 3 ms against 2 ms prints 1.50×; an anchor mean of
// zero prints 0.
void print(const char* what, Figures ours, Figures anchor) {
  std::printf("%s: ours mean %.2f ms p95 %.2f ms · anchor mean %.2f ms p95 %.2f ms · ratio %.2f×\n", what, ours.mean(),
              ours.at(0.95), anchor.mean(), anchor.at(0.95), anchor.mean() > 0 ? ours.mean() / anchor.mean() : 0);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Set before the application and the cache exist, so that the saved listing lands in the
  // temporary home and not in the user's own data.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  QApplication app(argc, argv);
  const int clusters = argc > 1 ? std::atoi(argv[1]) : 500;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 600;

  // Must be finished before store.load(), which has no other source for the clusters.
  QCoro::waitFor(NativeColdCache::save(MapGPSAssistStore::kCacheModule, 7, MapGPSAssistStore::kCacheKey, listing(clusters)));
  MapGPSAssistStore store(QUrl("http://127.0.0.1:9"));
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 900);
  panel.show();
  QCoro::waitFor(store.load());
  app.processEvents();
  // The panel's list is recognised by having something to scroll. If the clusters all fit in 900
  // pixels none qualifies, and the run ends with an error below.
  QScrollArea* list = nullptr;
  for (QScrollArea* area : panel.findChildren<QScrollArea*>()) {
    if (area->verticalScrollBar()->maximum() > 0) list = area;
  }
  // A count other than the one asked for means the saved copy isn't what is on show, so nothing is
  // timed.
  if (!list || store.visibleClusters().size() != size_t(clusters)) {
    std::fprintf(stderr, "the panel lists %zu clusters\n", store.visibleClusters().size());
    return 1;
  }
  const Figures ours = scroll<QScrollArea>(list->verticalScrollBar(), list->viewport(), frames);

  QListWidget anchor;
  anchor.resize(MapGPSTaggingPanel::kWidth, 900);
  anchor.setUniformItemSizes(true);
  for (int i = 0; i < clusters; ++i) {
    auto* item = new QListWidgetItem(QString("%1:00–%1:20  3 张  高置信推断\n同日前后锚点跨度 0.4km · 已按道路路线推断落点").arg(i % 24));
    item->setSizeHint(QSize(340, 84));
    anchor.addItem(item);
  }
  anchor.show();
  // Lets the list lay out its rows first, as scroll() reads the bar's maximum once at its start.
  app.processEvents();
  const Figures theirs = scroll<QListWidget>(anchor.verticalScrollBar(), anchor.viewport(), frames);
  print("scroll frame", ours, theirs);
  std::printf("%d clusters, %d frames; a frame within 17 ms keeps 58 fps\n", clusters, frames);
  return 0;
}
