// The map workspace page, at 1480 × 920 over the offline world, beside its anchor: the same page
// over an empty library, in the same run. The store has already read 30,000 located photos on
// 2,000 days from a stand-in service (as the program does at launch); then:
//  1. opening the tab cold: the page made and shown, its first frame, and the frame with pins;
//  2. switching the tab away and back;
//  3. scrolling the timeline of 2,000 day chips, a frame every 16.7 ms;
//  4. selecting a day: the click to the end of the flight, beside the same hop flown at the
//     length the offline map gives a flight by itself (up to 2.4 s).
//
//   QT_QPA_PLATFORM=offscreen map-page-bench

#include "map/MapPhotoLibrary.h"
#include "map/MapRouteTimeline.h"
#include "map/NativeMapCanvas.h"
#include "map/NativeMapStore.h"
#include "map/NativePhotoMapView.h"

#include "mapcanvas/OfflineWorldProvider.h"
#include "mapcanvas/PlaceLabels.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

using namespace mapcanvas;

namespace {

class NoMapLibrary final : public MapPhotoLibrary {
 public:
  QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int) override {
    std::vector<MapPhotoPoint> none;
    co_return none;
  }
  QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)>) override {
    PhotoLibraryLocationResult none{ApplePhotoLocationPayload{}, std::nullopt};
    co_return none;
  }
};

// 30,000 photos, 15 a day on 2,000 days from 2019 on, each day around one of eight cities.
QByteArray library(int photos) {
  const double cities[][2] = {{31.23, 121.47}, {39.91, 116.40}, {22.54, 114.06}, {30.66, 104.07},
                              {34.26, 108.94}, {35.68, 139.69}, {37.57, 126.98}, {25.03, 121.56}};
  QRandomGenerator random(2000);
  QJsonArray list;
  const QDate first(2019, 1, 1);
  for (int i = 0; i < photos; ++i) {
    const int day = i / 15;
    const auto& c = cities[day % 8];
    const QDateTime when(first.addDays(day), QTime(8, 0).addSecs((i % 15) * 1800));
    list.append(QJsonObject{{"file_path", QStringLiteral("/photos/%1/IMG_%2.jpg").arg(day).arg(i)},
                            {"file_name", QStringLiteral("IMG_%1.jpg").arg(i)},
                            {"capture_time", when.toString("yyyy:MM:dd HH:mm:ss")},
                            {"latitude", c[0] + random.bounded(0.05)},
                            {"longitude", c[1] + random.bounded(0.05)},
                            {"sharpness_score", 10}});
  }
  return QJsonDocument(QJsonObject{{"photos", list}}).toJson(QJsonDocument::Compact);
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Run {
  double firstFrame = 0, pins = 0, tabSwitch = 0, dayStart = 0, dayFlight = 0, ownFlight = 0, scrollFps = 0, scrollP99 = 0;
};

Run measure(const QByteArray& photos, std::shared_ptr<TileCache> tiles) {
  Run run;
  FakeService fake;
  fake.on("GET", "api/map/stats", {200, R"({"total_photos":100000,"geotagged":30000,"pending":0,"ai_pending":0})"});
  fake.on("GET", "api/map/photos", {200, photos});
  NoMapLibrary photoLibrary;
  NativeMapStore store(fake.baseUrl(), Clock::system(), photoLibrary);
  await(store.load());

  QStackedWidget window;
  window.resize(1480, 920);
  auto* other = new QWidget;
  window.addWidget(other);
  window.show();
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  auto* page = new NativePhotoMapView(store, nullptr, tiles);
  window.addWidget(page);
  window.setCurrentWidget(page);
  window.repaint();
  run.firstFrame = ms(clock);
  if (!store.photoSnapshot().points.empty()) {
    runUntil([&] { return page->canvas().coordinator().pinCount() > 0; }, std::chrono::seconds(5));
    page->canvas().mapView().layoutAnnotationsNow();
    window.repaint();
  }
  run.pins = ms(clock);
  runFor(std::chrono::milliseconds(2500));  // the intro's flight

  clock.restart();
  window.setCurrentWidget(other);
  window.repaint();
  window.setCurrentWidget(page);
  window.repaint();
  run.tabSwitch = ms(clock);

  // The timeline, scrolled end to end.
  auto* strip = page->timeline().findChild<QScrollArea*>();
  std::vector<double> intervals;
  if (strip && strip->isVisible()) {
    QScrollBar* bar = strip->horizontalScrollBar();
    QElapsedTimer frames;
    frames.start();
    double last = -1;
    for (int i = 0; i < 240; ++i) {
      const double due = i * 1000.0 / 60;
      while (ms(frames) < due) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
      const double now = ms(frames);
      if (last >= 0) intervals.push_back(now - last);
      last = now;
      bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * i / 239);
      window.repaint();
    }
    std::sort(intervals.begin(), intervals.end());
    run.scrollFps = 1000 / (std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(intervals.size()));
    run.scrollP99 = intervals[size_t(std::ceil(0.99 * double(intervals.size()))) - 1];
  }

  // A day far away, from the click to the end of the flight.
  const auto& days = store.photoSnapshot().days;
  if (days.size() > 5) {
    MapView& map = page->canvas().mapView();
    map.setAnimationsEnabled(true);
    const Camera from = map.camera();
    clock.restart();
    page->selectDay(days[5].id);
    runUntil([&] { return map.isAnimating(); }, std::chrono::seconds(2));
    run.dayStart = ms(clock);
    runUntil([&] { return !map.isAnimating(); }, std::chrono::seconds(10));
    run.dayFlight = ms(clock);
    // The same hop again, at the map's own length.
    const Camera to = map.camera();
    map.setCamera(from, false);
    runFor(std::chrono::milliseconds(300));
    clock.restart();
    map.setCamera(to, true);
    runUntil([&] { return !map.isAnimating(); }, std::chrono::seconds(10));
    run.ownFlight = ms(clock);
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PlaceLabels::prepareShared();
  auto tiles = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
  const Run anchor = measure(R"({"photos":[]})", tiles);
  const Run ours = measure(library(30'000), tiles);
  std::printf("map page at 1480 x 920; 30,000 located photos on 2,000 days (anchor: an empty library)\n");
  auto row = [](const char* what, double a, double b, const char* unit) {
    std::printf("  %-40s ours %9.1f %s   anchor %9.1f %s   ratio %.2fx\n", what, a, unit, b, unit, b > 0 ? a / b : 0.0);
  };
  row("tab opened cold: first frame", ours.firstFrame, anchor.firstFrame, "ms");
  row("tab opened cold: frame with pins", ours.pins, anchor.pins, "ms");
  row("tab switch away and back", ours.tabSwitch, anchor.tabSwitch, "ms");
  std::printf("  %-40s ours %9.1f fps (interval p99 %.1f ms); the anchor has no chips\n", "timeline of 2,000 days, scrolling",
              ours.scrollFps, ours.scrollP99);
  std::printf("  %-40s ours %9.1f ms\n", "selecting a day: click to flight start", ours.dayStart);
  row("selecting a day: click to flight end", ours.dayFlight, ours.ownFlight, "ms");
  std::printf("  (anchor of the last row: the same hop at the offline map's own flight length)\n");
  return 0;
}
