#include "MapPageQAProbe.h"

#include "ApplePhotosMapBridge.h"
#include "MapFloatingGlassOrbMenu.h"
#include "MapTripArchiveSheet.h"
#include "MapYearGrowthScrubber.h"
#include "NativeMapStore.h"
#include "NativePhotoMapView.h"

#include "core/Clock.h"
#include "core/NotificationHub.h"

#include <QDir>
#include <QJsonArray>

#include <chrono>

using namespace std::chrono_literals;

QCoro::Task<QJsonObject> MapPageQAProbe::run(QPointer<QWidget> window, QString outDir) {
  QJsonObject report;
  Clock& clock = Clock::system();
  QPointer<NativePhotoMapView> page(window ? window->findChild<NativePhotoMapView*>() : nullptr);
  if (!page) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no map page")}};
  const QDir out(outDir);
  auto snapshot = [&out](QWidget* widget, const QString& name) { widget->grab().save(out.filePath(name)); };
  NativeMapStore& store = NativeMapStore::shared();
  for (int i = 0; i < 60 && (store.isLoading() || store.isImportingAppleLocations()); ++i) co_await clock.sleep(250ms);
  co_await clock.sleep(1500ms);
  if (!window || !page) co_return report;
  const MapPhotoSnapshot& shot = store.photoSnapshot();
  int libraryPins = 0;
  for (const MapPhotoPoint& p : shot.points) libraryPins += ApplePhotosMapBridge::isCloudAsset(p.filePath) ? 1 : 0;
  QJsonArray libraryTrips;
  for (const MapTripArchiveTrip& trip : shot.archive.trips) {
    if (trip.id.startsWith(QStringLiteral("icloud-trip-"))) libraryTrips.append(trip.id);
  }
  QJsonArray days;
  for (const MapDay& day : shot.days) days.append(day.id);
  report.insert(QStringLiteral("points"), int(shot.points.size()));
  report.insert(QStringLiteral("library_pins"), libraryPins);
  report.insert(QStringLiteral("library_trips"), libraryTrips);
  report.insert(QStringLiteral("days"), days);
  report.insert(QStringLiteral("pill"), page->pillText());
  report.insert(QStringLiteral("caption"), page->cameraLabel());
  snapshot(window, QStringLiteral("map_01_newest_day.png"));

  // Every day in turn, the last one kept for its snapshot; each flight ends within a second.
  for (const MapDay& day : shot.days) {
    NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, {{QStringLiteral("dayID"), day.id}});
    co_await clock.sleep(1400ms);
    if (!window || !page) co_return report;
    snapshot(window, QStringLiteral("map_02_day_%1.png").arg(day.id));
  }
  page->selectAll();
  co_await clock.sleep(2600ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("map_03_all_days.png"));
  // The toolbox opened over the world view, once it has sprung open.
  page->toolbox().expand();
  co_await clock.sleep(1200ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("map_03b_toolbox.png"));
  page->toolbox().collapse();
  co_await clock.sleep(600ms);
  if (!window || !page) co_return report;
  // The year capsule as the map shows it for a library of several years (this one has one): at
  // rest, then with a year chosen while growing.
  {
    MapYearGrowthScrubber years(page);
    years.setState({2021, 2022, 2024}, std::nullopt, false);
    years.adjustSize();
    snapshot(&years, QStringLiteral("map_03c_years.png"));
    years.setState({2021, 2022, 2024}, 2022, true);
    years.adjustSize();
    snapshot(&years, QStringLiteral("map_03d_years_growing.png"));
  }

  // The narrow layout at the smallest window the program allows: the panel over the map, the
  // toolbox folded; then the day of most stops in that panel.
  const QSize wide = window->size();
  window->resize(window->minimumSize().expandedTo(QSize(1, 1)));
  co_await clock.sleep(1200ms);
  if (!window || !page) co_return report;
  report.insert(QStringLiteral("compact"), page->isCompactLayout());
  snapshot(window, QStringLiteral("map_04_narrow.png"));
  const MapDay* busiest = nullptr;
  for (const MapDay& day : shot.days) {
    if (!busiest || day.stops.size() > busiest->stops.size()) busiest = &day;
  }
  if (busiest) {
    NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, {{QStringLiteral("dayID"), busiest->id}});
    co_await clock.sleep(2200ms);
    if (!window || !page) co_return report;
    snapshot(window, QStringLiteral("map_04b_narrow_day.png"));
    page->selectAll();
    co_await clock.sleep(800ms);
    if (!window || !page) co_return report;
  }
  window->resize(wide);
  co_await clock.sleep(800ms);
  if (!window || !page) co_return report;

  page->openArchive();
  co_await clock.sleep(2500ms);
  if (!window || !page) co_return report;
  if (MapTripArchiveSheet* sheet = page->archiveSheet()) {
    snapshot(sheet, QStringLiteral("map_05_archive.png"));
    sheet->close();
  }
  co_return report;
}
