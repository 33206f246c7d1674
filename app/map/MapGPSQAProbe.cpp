/*
 * Runs the GPS tagging studio through one scripted round, partly by real widget events and partly
 * by calls on the store, and returns what it saw as JSON beside numbered screenshots. The steps
 * share the one MapGPSAssistStore and build on each other: panel, target card, quick look, map
 * click, crosshair, write, place search. Waits are timed, and when the window or the map page is
 * gone at a check after a wait, the round ends with the values gathered so far.
 */
#include "MapGPSQAProbe.h"

#include "MapGPSActionControls.h"
#include "MapGPSCapsuleButton.h"
#include "MapGPSAssistStore.h"
#include "MapGPSOverlayView.h"
#include "MapGPSQuickLookSheet.h"
#include "MapGPSTaggingPanel.h"
#include "NativeMapCanvas.h"
#include "NativePhotoMapView.h"
#include "core/Clock.h"
#include "mapcanvas/MapView.h"

#include <QDir>
#include <QMouseEvent>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// save() picks the format from the suffix. outDir has to exist already: save() creates no
// directories, and its result is not looked at, so the report does not tell of a picture that was
// not written.
void snapshot(QWidget* widget, const QString& outDir, const QString& name) {
  widget->grab().save(QDir(outDir).filePath(name));
}

}  // namespace

// Both arguments come by value because the coroutine outlives the call that starts it; a reference
// could dangle after the first co_await. An error key means no map page was found, while missing
// later keys mean the round ended early.
QCoro::Task<QJsonObject> MapGPSQAProbe::run(QPointer<QWidget> window, QString outDir) {
  QJsonObject report;
  Clock& clock = Clock::system();
  auto* view = window ? window->findChild<NativePhotoMapView*>() : nullptr;
  if (!view) {
    report.insert(QStringLiteral("error"), QStringLiteral("no map page"));
    co_return report;
  }
  // The event loop runs while the coroutine is suspended and may destroy the page or the window,
  // so the code after a wait tests both QPointers before it touches them.
  QPointer<NativePhotoMapView> page(view);
  if (!page->isGPSTagging()) page->toggleGPSTagging();
  MapGPSAssistStore& store = MapGPSAssistStore::shared();
  // Loading gets at most 40 × 250 ms, 10 seconds; after that the round goes on with whatever the
  // store holds instead of hanging.
  for (int i = 0; i < 40 && store.isLoading(); ++i) co_await clock.sleep(250ms);
  co_await clock.sleep(800ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("total_missing"), store.totalMissing());
  report.insert(QStringLiteral("inferable"), store.inferable());
  report.insert(QStringLiteral("days"), int(store.days().size()));
  report.insert(QStringLiteral("stale_copy_shown"), store.isShowingStaleCache());
  // Opened on a day, its first cluster is chosen at once, in the crosshair mode.
  report.insert(QStringLiteral("opened_cluster"), store.selectedClusterID());
  report.insert(QStringLiteral("crosshair_first"), store.trackpadPanPickMode());
  snapshot(window, outDir, QStringLiteral("map_gps_01_panel.png"));
  if (store.visibleClusters().empty()) co_return report;

  // The click mode shows the target's card with its caption and the anchors' cards.
  store.setTrackpadPanPickMode(false);
  co_await clock.sleep(1800ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("cluster"), store.selectedClusterID());
  report.insert(QStringLiteral("target_drawn"), page->gpsOverlay() && page->gpsOverlay()->targetPoint().has_value());
  if (page->gpsOverlay()) {
    const MapGPSOverlayState& state = page->gpsOverlay()->state();
    report.insert(QStringLiteral("target_caption"), state.targetCaption);
    report.insert(QStringLiteral("prev_caption"), state.prevCaption);
    report.insert(QStringLiteral("next_caption"), state.nextCaption);
  }
  if (MapGPSActionControls* controls = page->gpsPanel()->actionControls()) {
    report.insert(QStringLiteral("clue_title"), controls->cluesTitle()->text());
    report.insert(QStringLiteral("clue_box_shown"), controls->cluesBox()->isVisible());
    report.insert(QStringLiteral("slider_shown"), controls->routeSlider()->isVisible());
    report.insert(QStringLiteral("slider_focus"), controls->routeSlider()->focusPolicy() == Qt::StrongFocus);
    // The hint's ink against the route box's wash over the panel: readable in either appearance.
    const QColor ink = controls->routeHint()->palette().color(QPalette::WindowText);
    // HexArgb puts the alpha first, so black at half opacity reads #80000000; the default format
    // would drop it.
    report.insert(QStringLiteral("slider_hint_ink"), ink.name(QColor::HexArgb));
  }
  snapshot(window, outDir, QStringLiteral("map_gps_02_cluster.png"));
  snapshot(page->gpsPanel(), outDir, QStringLiteral("map_gps_02b_panel.png"));
  // The opened card's clues, position and route slider, scrolled into view.
  if (auto* content = page->gpsPanel()->findChild<QScrollArea*>(QStringLiteral("map.gps.content"))) {
    // The first call brings the controls as a whole into view, the second settles on the clues box
    // with a 20 pixel margin above and below.
    content->ensureWidgetVisible(page->gpsPanel()->actionControls(), 0, 0);
    content->ensureWidgetVisible(page->gpsPanel()->actionControls()->cluesBox(), 0, 20);
    co_await clock.sleep(400ms);
    if (!window || !page) co_return report;
    snapshot(page->gpsPanel(), outDir, QStringLiteral("map_gps_02c_controls.png"));
    content->verticalScrollBar()->setValue(0);
  }

  if (page->gpsPanel()->openQuickLook()) {
    co_await clock.sleep(1200ms);
    if (!window || !page) co_return report;
    snapshot(page->gpsPanel()->quickLook(), outDir, QStringLiteral("map_gps_03_quicklook.png"));
    page->gpsPanel()->quickLook()->step(1);
    co_await clock.sleep(800ms);
    if (!window || !page) co_return report;
    // step() emits photoChanged with the new path, and this is true only if the store's focused
    // photo equals the sheet's after the wait. In a cluster of one photo the step moves nothing.
    report.insert(QStringLiteral("quick_look_stepped"), page->gpsPanel()->quickLook()->currentPath() == store.focusedPhotoPath());
    page->gpsPanel()->quickLook()->hide();
  }

  // A click on the map away from the proposal moves the picked position there.
  mapcanvas::MapView& map = page->findChild<NativeMapCanvas*>()->mapView();
  // A share of the map's size keeps the spot inside it at any window size: 800 × 500 gives (280,
  // 300).
  const QPointF spot(map.width() * 0.35, map.height() * 0.6);
  const auto before = store.pickedCoordinate();
  // Press and release at one point make a click without a drag. sendEvent delivers them at once
  // and through the event filters installed on the map. The release lists no held button because
  // the left one is already up.
  QMouseEvent press(QEvent::MouseButtonPress, spot, map.mapToGlobal(spot), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&map, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, spot, map.mapToGlobal(spot), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&map, &release);
  co_await clock.sleep(800ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("picked_on_click"), store.pickedCoordinate().has_value() && store.pickedCoordinate() != before);
  snapshot(window, outDir, QStringLiteral("map_gps_04_picked.png"));

  // The crosshair mode: the card gives way to the marker at the map's centre.
  store.setTrackpadPanPickMode(true);
  co_await clock.sleep(600ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("crosshair_label"), page->gpsOverlay() ? page->gpsOverlay()->crosshairLabel() : QString());
  snapshot(window, outDir, QStringLiteral("map_gps_05_crosshair.png"));
  store.setTrackpadPanPickMode(false);
  co_await clock.sleep(300ms);
  if (!window || !page) co_return report;

  // The write from the opened card, the whole cluster checked: the files take the position
  // and the cluster leaves.
  if (!store.isWholeClusterSelected()) store.selectAllPhotosInCluster();
  co_await clock.sleep(300ms);
  if (!window || !page) co_return report;
  // Copied before the write, because cluster_left looks for this very id later, whatever is
  // selected by then.
  const QString written = store.selectedClusterID();
  const int before_missing = store.totalMissing();
  report.insert(QStringLiteral("badge_before"), store.missingBadgeText(QString()).value_or(QString()));
  snapshot(window, outDir, QStringLiteral("map_gps_06_controls.png"));
  // Clicking the button itself runs the handlers a user would trigger. If it is disabled the click
  // is skipped, and the before and after values are still reported.
  if (auto* button = page->gpsPanel()->actionControls()->writeButton(); button->isEnabled()) button->click();
  // Waits up to 80 × 100 ms, 8 seconds, then reports whether or not the write has ended.
  for (int i = 0; i < 80 && store.isWriting(); ++i) co_await clock.sleep(100ms);
  co_await clock.sleep(600ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("write_status"), store.statusMessage());
  report.insert(QStringLiteral("cluster_left"), std::none_of(store.clusters().begin(), store.clusters().end(),
                                                             [&](const auto& c) { return c.id == written; }));
  report.insert(QStringLiteral("missing_fell"), store.totalMissing() < before_missing);
  report.insert(QStringLiteral("badge_after"), store.missingBadgeText(QString()).value_or(QString()));
  snapshot(window, outDir, QStringLiteral("map_gps_07_written.png"));

  // The place search offline: "上海" from the gazetteer, chosen, flown to.
  if (!store.visibleClusters().empty()) {
    // The written cluster may have left, so the search starts from a newly selected one; with none
    // visible, the search keys are absent.
    store.selectCluster(store.visibleClusters().front().id);
    store.setSearchQuery(QStringLiteral("上海"));
    co_await store.performPlaceSearch(false);
    if (!window || !page) co_return report;
    report.insert(QStringLiteral("search_first"),
                  store.searchResults().empty() ? QString() : store.searchResults().front().title);
    snapshot(window, outDir, QStringLiteral("map_gps_08_search.png"));
    if (!store.searchResults().empty()) {
      // A copy, since choosing a result may change the list a reference would point into, and the
      // coordinate is still needed for the flight.
      const GPSGlobalPlaceResult first = store.searchResults().front();
      store.chooseSearchResult(first);
      store.flyTo(first.coordinate(), 1100);
      co_await clock.sleep(1500ms);
      if (!window || !page) co_return report;
      report.insert(QStringLiteral("search_picked"), store.pickedPlaceName());
      snapshot(window, outDir, QStringLiteral("map_gps_09_search_chosen.png"));
    }
  }
  co_return report;
}
