/*
 * Walks the photo map page through a fixed tour as one coroutine: all days, a single day, a
 * playback of that day, then a playback over all days. Along the way it saves pictures of the
 * window and collects what it reads in a JSON report. Each wait returns control to the event loop,
 * where the window or the page may be destroyed, so both guarded pointers are checked before the
 * tour goes on, and a lost one ends it with the report filled so far. Selection comes before each
 * togglePlayback(), because the playback takes its steps from what is selected.
 */
#include "MapRouteQAProbe.h"

#include "MapRouteInspector.h"
#include "MapRoutePlayback.h"
#include "MapTravelerWalkerEngine.h"
#include "NativeMapCanvas.h"
#include "NativePhotoMapView.h"

#include "core/Clock.h"
#include "mapcanvas/MapView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

QCoro::Task<QJsonObject> MapRouteQAProbe::run(QPointer<QWidget> window, QString outDir) {
  QJsonObject report;
  Clock& clock = Clock::system();
  QPointer<NativePhotoMapView> page(window ? window->findChild<NativePhotoMapView*>() : nullptr);
  if (!page) {
    report.insert(QStringLiteral("error"), QStringLiteral("no map page"));
    co_return report;
  }
  // All days: the heading, the overview and, further down, a card per day.
  page->selectAll();
  co_await clock.sleep(2000ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("day_cards"), int(page->routeInspector().dayCardTitles().size()));
  if (auto* area = page->findChild<QScrollArea*>(QStringLiteral("map.inspector"))) {
    if (auto* card = page->routeInspector().findChild<QWidget*>(QStringLiteral("map.inspector.dayCard"))) {
      // Scrolls so that the first card lies 200 px below the top: a card at y 900 gives 700. A
      // card nearer the top than 200 gives a negative value, which the scroll bar clamps to its
      // minimum.
      area->verticalScrollBar()->setValue(card->mapTo(&page->routeInspector(), QPoint(0, 0)).y() - 200);
    }
    co_await clock.sleep(600ms);
    if (!window || !page) co_return report;
    window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_00_all_days.png")));
    area->verticalScrollBar()->setValue(0);
  }
  page->selectDay(kDayID);
  co_await clock.sleep(2500ms);
  if (!window || !page) co_return report;
  // A plain reference into the page, so it may be used only while the page is known to be alive,
  // which is after a check and before the next wait.
  MapRouteInspector& inspector = page->routeInspector();
  report.insert(QStringLiteral("day_shown"), inspector.showsDay());
  report.insert(QStringLiteral("stops"), int(inspector.stopRowTitles().size()));
  report.insert(QStringLiteral("place"), inspector.headerPlaceText());
  window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_01_inspector.png")));
  // Further down the column: the stops with their gaps, and the photos.
  if (auto* area = page->findChild<QScrollArea*>(QStringLiteral("map.inspector"))) {
    if (auto* stops = inspector.findChild<QWidget*>(QStringLiteral("map.inspector.stops"))) {
      area->ensureWidgetVisible(stops, 0, 0);
      area->verticalScrollBar()->setValue(stops->mapTo(&inspector, QPoint(0, 0)).y() - 40);
    }
    co_await clock.sleep(800ms);
    if (!window || !page) co_return report;
    window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_01b_stops.png")));
    area->verticalScrollBar()->setValue(0);
  }

  // "回览": count the map's frames while the traveller walks.
  page->playback().togglePlayback();
  // Milliseconds between camera changes, recorded only while the traveller walks.
  std::vector<double> gaps;
  QElapsedTimer since;
  since.start();
  mapcanvas::MapView& map = page->canvas().mapView();
  // Context object of the connection below. The lambda refers to locals of this coroutine, and
  // since the watcher is declared after them it is destroyed first, which cuts the connection
  // before they go.
  QObject watcher;
  QObject::connect(&map, &mapcanvas::MapView::cameraChanged, &watcher, [&] {
    // The timer restarts on every camera change, walking or not, so a gap spans just the time
    // since the previous change.
    if (page && page->walker().isWalking()) gaps.push_back(double(since.nsecsElapsed()) / 1e6);
    since.restart();
  });
  // Halfway through the switch into the playback layout: the globe button growing out of the
  // status panel, the toolbox on its way to the band, the card rising.
  co_await clock.sleep(120ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("layout_switching"), page->isSwitchingBottomLayout());
  window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_02a_switch.png")));
  // Waits for the second step (index 1) for at most 60 × 100 ms, about 6 s, then goes on either
  // way; "step" in the report tells which it was.
  for (int i = 0; i < 60 && page && page->playback().stepIndex() < 1; ++i) co_await clock.sleep(100ms);
  co_await clock.sleep(900ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("playing"), page->playback().isPlaying());
  report.insert(QStringLiteral("step"), page->playback().stepIndex());
  report.insert(QStringLiteral("walking"), page->walker().isWalking());
  window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_02_playback.png")));
  co_await clock.sleep(3000ms);
  if (!window || !page) co_return report;
  if (gaps.size() > 2) {
    std::sort(gaps.begin(), gaps.end());
    // The middle of the sorted gaps, so one long pause hardly counts: 16, 17 and 40 ms give 17 ms,
    // about 59 frames a second. With an even number it is the upper of the two middle values.
    const double medianMs = gaps[gaps.size() / 2];
    report.insert(QStringLiteral("walk_frames"), int(gaps.size()));
    report.insert(QStringLiteral("walk_fps_median"), medianMs > 0 ? 1000.0 / medianMs : 0.0);
  }
  report.insert(QStringLiteral("step_after_walk"), page->playback().stepIndex());
  page->playback().stopPlayback(true);

  // All days: the hop from Shanghai to Hangzhou says it is crossing regions.
  page->selectAll();
  co_await clock.sleep(2500ms);
  if (!window || !page) co_return report;
  page->playback().togglePlayback();
  // An absent note also differs from the text, so the loop goes on until the note appears, the
  // page is gone or about 8 s have passed.
  for (int i = 0; i < 80 && page && page->playback().statusNote() != MapRoutePlayback::kLongHopNote; ++i) {
    co_await clock.sleep(100ms);
  }
  if (!window || !page) co_return report;
  co_await clock.sleep(1200ms);
  if (!window || !page) co_return report;
  // Read again after the extra wait, so it is the note showing now; an empty string means there is
  // none.
  report.insert(QStringLiteral("long_hop_note"), page->playback().statusNote().value_or(QString()));
  window->grab().save(QDir(outDir).filePath(QStringLiteral("map_route_03_long_hop.png")));
  page->playback().stopPlayback(true);
  co_return report;
}
