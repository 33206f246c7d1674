/*
 * Drives the map studio through a scripted session in the running app and returns what it measured
 * as JSON, with numbered screenshots written to a folder. One coroutine opens the sheet from the
 * map page's toolbox, waits for the poster, then walks, strolls, tilts, switches night mode,
 * changes the aspect and exports. The steps share one sheet and run in order, each starting from
 * the state the last one left. Fixed sleeps let the event loop run between an action and its
 * screenshot.
 */
#include "MapStudioQAProbe.h"

#include "IllustratedCityMemoryMapView.h"
#include "MapHandDrawnStudioSheet.h"
#include "StudioPosterExport.h"
#include "StudioWalkerController.h"

#include "core/Clock.h"
#include "map/MapFloatingGlassOrbMenu.h"
#include "map/NativePhotoMapView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The folder must already exist, as saving a pixmap does not create it, and the result of the save
// is not reported.
void snapshot(QWidget* widget, const QString& outDir, const QString& name) {
  widget->grab().save(QDir(outDir).filePath(name));
}

// Polls for at most about 30 seconds (120 × 250 ms) after a first 300 ms, which gives a build just
// asked for time to show in isLoadingMap. Returns false on a timeout and also when the sheet is
// gone.
QCoro::Task<bool> waitForPoster(QPointer<MapHandDrawnStudioSheet> sheet) {
  Clock& clock = Clock::system();
  co_await clock.sleep(300ms);
  for (int i = 0; i < 120 && sheet && sheet->state().isLoadingMap; ++i) co_await clock.sleep(250ms);
  co_return sheet && !sheet->state().isLoadingMap;
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget; true would swallow the paint being counted.
    return false;
  }
};

// Takes a point in the widget's own coordinates. sendEvent delivers at once, so both events can
// live on the stack and the press is handled before the release. The release lists no held
// buttons, as Qt reports the state after the event.
void click(QWidget* widget, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &release);
}

}  // namespace

// The arguments are taken by value because the coroutine outlives the caller's expression. The
// window or sheet may be closed during any wait, so the QPointer is tested again before its next
// use, and an early end returns the entries gathered so far.
QCoro::Task<QJsonObject> MapStudioQAProbe::run(QPointer<QWidget> window, QString outDir, QString dayID) {
  QJsonObject report;
  Clock& clock = Clock::system();
  QPointer<NativePhotoMapView> page(window ? window->findChild<NativePhotoMapView*>() : nullptr);
  if (!page) {
    report.insert(QStringLiteral("error"), QStringLiteral("no map page"));
    co_return report;
  }
  page->selectDay(dayID);
  co_await clock.sleep(1500ms);
  if (!page) co_return report;
  page->toolbox().expand();
  page->toolbox().activateTool(QStringLiteral("studio"));
  QElapsedTimer opened;
  opened.start();
  QPointer<MapHandDrawnStudioSheet> sheet(qobject_cast<MapHandDrawnStudioSheet*>(page->studioSheet()));
  if (!sheet) {
    report.insert(QStringLiteral("error"), QStringLiteral("the orb opened no studio"));
    co_return report;
  }
  report.insert(QStringLiteral("sheet_size"), QStringLiteral("%1x%2").arg(sheet->width()).arg(sheet->height()));
  // The loading card while the poster is painted: its spinner turns above the text.
  co_await clock.sleep(250ms);
  if (!sheet) co_return report;
  report.insert(QStringLiteral("loading_shown"), sheet->state().isLoadingMap);
  snapshot(sheet, outDir, QStringLiteral("map_studio_00_loading.png"));
  const bool built = co_await waitForPoster(sheet);
  if (!sheet) co_return report;
  report.insert(QStringLiteral("poster_built"), built);
  // Counted from the opened tool, so it includes the fixed waits, the loading screenshot and up to
  // one 250 ms polling step.
  report.insert(QStringLiteral("build_ms"), qint64(opened.elapsed()));
  // A copy, so the stops stay usable across the waits below.
  const CityMapBlueprint blueprint = sheet->cityBlueprint();
  report.insert(QStringLiteral("title"), blueprint.title);
  report.insert(QStringLiteral("theme"), MapRegionThemes::rawValue(blueprint.regionTheme));
  report.insert(QStringLiteral("stops"), int(blueprint.stops.size()));
  report.insert(QStringLiteral("snapshot_key"), sheet->state().rawSnapshotCacheKey);
  co_await clock.sleep(1500ms);  // photos and memory lines
  if (!sheet) co_return report;
  snapshot(sheet, outDir, QStringLiteral("map_studio_01_sheet.png"));

  // A pin click: the figure walks there, then the stop's card opens.
  IllustratedCityMemoryMapView& view = sheet->mapView();
  // With fewer than two stops the walk is skipped, and its three entries and two screenshots are
  // absent.
  if (blueprint.stops.size() >= 2) {
    // Stop points are fractions of the canvas, with the centre as fallback: (0.5, 0.5) on 960 ×
    // 620 becomes (480, 310), and the click then goes 20 units higher, at (480, 290), before being
    // mapped to the widget.
    const QPointF unit = sheet->state().poster.stopScreenPoints.value(blueprint.stops.back().id, QPointF(0.5, 0.5));
    const QSizeF canvas = MapPosterAspects::canvasSize(sheet->state().poster.aspect);
    const QPointF target(unit.x() * canvas.width(), unit.y() * canvas.height());
    sheet->walker().setInitialPosition(QPointF(canvas.width() * 0.1, canvas.height() * 0.9));  // a long walk
    PaintCounter counter;
    view.installEventFilter(&counter);
    click(&view, view.widgetPointForStagePoint(target + QPointF(0, -20)));
    QElapsedTimer walking;
    walking.start();
    co_await clock.sleep(400ms);
    if (!sheet) co_return report;
    report.insert(QStringLiteral("walking"), sheet->walker().isDriving());
    co_await clock.sleep(600ms);
    if (!sheet) co_return report;
    // Divides by the time really elapsed, since sleeps can overrun: 45 paints in 1500 ms give 30.
    report.insert(QStringLiteral("walk_paints_per_second"), qRound(counter.paints * 1000.0 / double(walking.elapsed())));
    sheet->mapView().removeEventFilter(&counter);
    snapshot(sheet, outDir, QStringLiteral("map_studio_02_walking.png"));
    co_await clock.sleep(2000ms);
    if (!sheet) co_return report;
    const auto& item = sheet->state().poster.selectedItem;
    report.insert(QStringLiteral("pin_popover"), item ? item->badge : QString());
    snapshot(sheet, outDir, QStringLiteral("map_studio_03_pin.png"));
  }

  // The stroll along every stop, then stopped.
  sheet->toggleFullRouteStroll();
  co_await clock.sleep(2500ms);
  if (!sheet) co_return report;
  report.insert(QStringLiteral("strolling"), sheet->state().isStrollingAll);
  snapshot(sheet, outDir, QStringLiteral("map_studio_04_stroll.png"));
  sheet->toggleFullRouteStroll();

  // 3D tilt and a zoom, then back.
  sheet->toggle3D();
  sheet->zoomIn();
  co_await clock.sleep(400ms);
  if (!sheet) co_return report;
  snapshot(sheet, outDir, QStringLiteral("map_studio_05_tilted.png"));
  sheet->toggle3D();
  sheet->resetView();

  // Night mode repaints the base map without a rebuild.
  sheet->setNightMode(!sheet->state().poster.isNightMode);
  co_await clock.sleep(2500ms);
  if (!sheet) co_return report;
  snapshot(sheet, outDir, QStringLiteral("map_studio_06_night_switched.png"));
  sheet->setNightMode(!sheet->state().poster.isNightMode);

  // The portrait aspect rebuilds the poster.
  sheet->setAspect(MapPosterAspect::Portrait3x4);
  // Needs no test of the sheet first, because waitForPoster answers false for a closed one.
  report.insert(QStringLiteral("portrait_built"), co_await waitForPoster(sheet));
  if (!sheet) co_return report;
  co_await clock.sleep(800ms);
  if (!sheet) co_return report;
  snapshot(sheet, outDir, QStringLiteral("map_studio_07_portrait.png"));
  sheet->setAspect(MapPosterAspect::Landscape16x10);
  co_await waitForPoster(sheet);
  co_await clock.sleep(1500ms);
  if (!sheet) co_return report;

  // The export, written where the save dialog would have put it.
  const QString path = QDir(outDir).filePath(StudioPosterExport::proposedFileName(sheet->activePlaceLabel()));
  QElapsedTimer exporting;
  exporting.start();
  // A QCoro task starts running when called, so the export is already under way for the screenshot
  // below, and is awaited only afterwards.
  QCoro::Task<> saving = sheet->exportTo(path);
  // Drawn by a worker: the sheet still paints, and says what it is doing.
  snapshot(sheet, outDir, QStringLiteral("map_studio_08_exporting.png"));
  co_await std::move(saving);
  if (!sheet) co_return report;
  report.insert(QStringLiteral("export_ms"), qint64(exporting.elapsed()));
  // Read back from the written file's header, without decoding the picture; an unreadable file
  // gives -1x-1.
  const QSize size = QImageReader(path).size();
  report.insert(QStringLiteral("export_file"), QFileInfo(path).fileName());
  report.insert(QStringLiteral("export_size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
  report.insert(QStringLiteral("export_banner"), sheet->state().statusBanner.value_or(QString()));
  co_await clock.sleep(300ms);
  if (!sheet) co_return report;
  snapshot(sheet, outDir, QStringLiteral("map_studio_09_exported.png"));
  sheet->close();
  co_return report;
}
