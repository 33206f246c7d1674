// Times route playback's and the route inspector's work, each beside an anchor in the same run:
//  1. a leg's plan (MapTravelerPacingPlanner) beside one haversine distance (MapGeometry::distanceKm);
//  2. the inspector opening a 500-photo day (inputs, layout, first paint) beside the same for a day
//     of one photo;
//  3. walker frames: one leg clock step with the figure moved and the camera set, then the map
//     repainted, beside a repaint of the same map with nothing moving.
// Run: QT_QPA_PLATFORM=offscreen bin/map-route-bench [rounds]
#include "map/MapDayBuilder.h"
#include "map/MapGeometry.h"
#include "map/MapRouteInspector.h"
#include "map/MapTravelerLegCoordinator.h"
#include "map/MapTravelerPacingPlanner.h"
#include "map/MapTravelerWalkerEngine.h"

#include "mapcanvas/MapView.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median seconds of one call, over `rounds` rounds of `calls` calls.
double timeEach(int rounds, int calls, const std::function<void()>& work) {
  std::vector<double> per;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Steady::now();
    for (int i = 0; i < calls; ++i) work();
    per.push_back(std::chrono::duration<double>(Steady::now() - start).count() / calls);
  }
  return median(per);
}

// A day of `photos` photos in Shanghai, in stops of 50 photos an hour and a half apart.
MapDay dayOf(int photos) {
  std::vector<MapPhotoPoint> points;
  const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
  for (int i = 0; i < photos; ++i) {
    MapPhotoPoint p;
    p.filePath = QString("/bench/p%1.jpg").arg(i);
    p.fileName = QString("p%1.jpg").arg(i);
    const int stop = i / 50;
    p.latitude = 31.20 + stop * 0.02 + (i % 50) * 0.00001;
    p.longitude = 121.47 + (stop % 2) * 0.01;
    p.captureDate = start.addSecs(stop * 5400 + (i % 50) * 30).toUTC();
    p.captureTime = start.addSecs(stop * 5400 + (i % 50) * 30).toString("yyyy:MM:dd HH:mm:ss");
    points.push_back(p);
  }
  return MapDayBuilder::days(points).front();
}

double openInspector(const MapDay& day) {
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* inspector = new MapRouteInspector;
  area.setWidget(inspector);
  area.resize(372, 900);
  area.show();
  QApplication::processEvents();
  MapRouteInspector::Inputs in;
  in.selectedDay = day;
  const auto start = Steady::now();
  inspector->setInputs(in);
  QApplication::processEvents();  // layout and the first paint with the cells in view
  area.grab();
  return std::chrono::duration<double>(Steady::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  // 1. Plans of legs of every kind, beside one distance.
  const MapCoordinate from{31.23, 121.47};
  const MapCoordinate targets[] = {{31.2301, 121.47}, {31.24, 121.48}, {31.40, 121.60}, {39.90, 116.40}};
  volatile double sink = 0;
  int k = 0;
  const double plan = timeEach(rounds, 20000, [&] {
    sink = sink + MapTravelerPacingPlanner::plan(from, targets[k++ & 3], 1800, 2400, false).walkDuration;
  });
  const double distance = timeEach(rounds, 20000, [&] { sink = sink + MapGeometry::distanceKm(from, targets[k++ & 3]); });
  std::printf("leg plan: %.3f µs  anchor haversine distance: %.3f µs  ratio %.1f×\n", plan * 1e6, distance * 1e6,
              plan / distance);

  // 2. The inspector of a 500-photo day, beside a one-photo day.
  const MapDay big = dayOf(500), small = dayOf(1);
  std::vector<double> bigs, smalls;
  for (int r = 0; r < rounds; ++r) {
    bigs.push_back(openInspector(big));
    smalls.push_back(openInspector(small));
  }
  std::printf("inspector, 500-photo day (%zu stops): %.1f ms  anchor one-photo day: %.1f ms  ratio %.2f×\n",
              big.stops.size(), median(bigs) * 1e3, median(smalls) * 1e3, median(bigs) / median(smalls));

  // 3. Walker frames on the map at 1280 × 800 with the camera following, beside still repaints.
  mapcanvas::MapView map;
  map.resize(1280, 800);
  map.setCamera({{31.23, 121.47}, 3000}, false);
  map.show();
  QApplication::processEvents();
  MapTravelerLegCoordinator coordinator;
  MapTravelerWalkerEngine walker(&map, &coordinator);
  double now = 0;
  walker.setClockForTesting([&] { return now; });
  walker.setFramesForTesting(true);
  QPixmap target(map.size());
  std::vector<double> frames, still;
  for (int r = 0; r < rounds; ++r) {
    WalkingTravelerLeg leg;
    leg.active = true;
    leg.fromLat = 31.23;
    leg.fromLon = 121.47;
    leg.toLat = 31.25;
    leg.toLon = 121.50;
    leg.targetAltitude = 2400;
    leg.plan = MapTravelerPacingPlanner::plan(leg.fromCoord(), leg.toCoord(), 3000, 2400, false);
    leg.duration = leg.plan->walkDuration;
    walker.sync(leg);
    const auto start = Steady::now();
    int n = 0;
    while (walker.isWalking()) {
      now += 1.0 / 60;
      walker.advanceFrame(now);
      map.render(&target);
      ++n;
    }
    frames.push_back(std::chrono::duration<double>(Steady::now() - start).count() / n);
    const auto still0 = Steady::now();
    for (int i = 0; i < 60; ++i) map.render(&target);
    still.push_back(std::chrono::duration<double>(Steady::now() - still0).count() / 60);
    map.setCamera({{31.23, 121.47}, 3000}, false);
  }
  std::printf("walker frame (step, camera, repaint): %.2f ms = %.0f fps  anchor still repaint: %.2f ms  ratio %.2f×\n",
              median(frames) * 1e3, 1 / median(frames), median(still) * 1e3, median(frames) / median(still));
  return sink > 0 ? 0 : 1;
}
