#include "AppearanceQAProbe.h"

#include "NativeLiveQAProbe.h"
#include "NativeRootView.h"

#include "core/Clock.h"
#include "core/NotificationHub.h"
#include "design/Appearance.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSTaggingPanel.h"
#include "map/MapTripArchiveSheet.h"
#include "map/NativePhotoMapView.h"
#include "onboarding/NativeSettingsView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A panel's fill just inside its trailing edge at half its height (its padding, clear of its
// content), and its text colour, as lightness 0–255.
QJsonObject looks(QWidget* panel) {
  if (!panel || !panel->isVisible() || panel->width() < 12) return {};
  const QImage shot = panel->grab().toImage();
  const QColor fill = shot.pixelColor(shot.width() - int(6 * shot.devicePixelRatio()), shot.height() / 2);
  QJsonObject out;
  out.insert(QStringLiteral("fill"), fill.lightness());
  out.insert(QStringLiteral("text"), panel->palette().color(QPalette::WindowText).lightness());
  return out;
}

QVariantMap dayRequest(const QString& day) { return {{QStringLiteral("dayID"), day}}; }

// A window open over the map (a sheet, the settings): snapshotted, switched to `mode` under it,
// snapshotted again and closed.
QCoro::Task<> switchUnder(QPointer<QWidget> sheet, QString mode, QString before, QString after, QString outDir) {
  if (!sheet) co_return;
  const QDir out(outDir);
  NativeLiveQAProbe::captureWindowSnapshot(sheet, out.filePath(QStringLiteral("appearance_%1.png").arg(before)));
  Appearance::shared().setMode(mode);
  co_await Clock::system().sleep(1200ms);
  if (!sheet) co_return;
  NativeLiveQAProbe::captureWindowSnapshot(sheet, out.filePath(QStringLiteral("appearance_%1.png").arg(after)));
  sheet->close();
}

}  // namespace

QCoro::Task<QJsonObject> AppearanceQAProbe::run(QPointer<QWidget> window, QString outDir) {
  QJsonObject report;
  Clock& clock = Clock::system();
  QPointer<NativePhotoMapView> page(window ? window->findChild<NativePhotoMapView*>() : nullptr);
  if (!page) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no map page")}};
  const QDir out(outDir);
  Appearance& appearance = Appearance::shared();
  const QString chosenBefore = appearance.mode();
  auto snapshot = [&out](QWidget* w, const QString& name) {
    NativeLiveQAProbe::captureWindowSnapshot(w, out.filePath(QStringLiteral("appearance_%1.png").arg(name)));
  };
  auto panel = [&page](const char* name) { return page ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr; };

  // The map with a day in its inspector, switched to dark under it and back.
  appearance.setMode(QStringLiteral("light"));
  NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, dayRequest(QStringLiteral("2024-01-08")));
  co_await clock.sleep(2500ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("01_day_light"));
  report.insert(QStringLiteral("day_light"), looks(panel("map.sidePanel")));
  appearance.setMode(QStringLiteral("dark"));
  co_await clock.sleep(900ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("02_day_dark"));
  report.insert(QStringLiteral("day_dark"), looks(panel("map.sidePanel")));

  // The GPS studio opened in dark, then switched to light while open.
  if (!page->isGPSTagging()) page->toggleGPSTagging();
  MapGPSAssistStore& gps = MapGPSAssistStore::shared();
  for (int i = 0; i < 40 && gps.isLoading(); ++i) co_await clock.sleep(250ms);
  if (!window || !page) co_return report;
  if (!gps.visibleClusters().empty()) gps.selectCluster(gps.visibleClusters().front().id);
  co_await clock.sleep(1500ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("03_gps_dark"));
  report.insert(QStringLiteral("gps_dark"), looks(page->gpsPanel()));
  appearance.setMode(QStringLiteral("light"));
  co_await clock.sleep(900ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("04_gps_light"));
  report.insert(QStringLiteral("gps_light"), looks(page->gpsPanel()));
  gps.clearActiveSelection();
  page->toggleGPSTagging();

  // All days, light, then dark.
  page->selectAll();
  co_await clock.sleep(2500ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("05_all_days_light"));
  appearance.setMode(QStringLiteral("dark"));
  co_await clock.sleep(900ms);
  if (!window || !page) co_return report;
  snapshot(window, QStringLiteral("06_all_days_dark"));
  report.insert(QStringLiteral("all_days_dark"), looks(panel("map.sidePanel")));

  // The trip archive sheet, opened in dark and switched to light while open.
  page->openArchive();
  co_await clock.sleep(2000ms);
  if (!window || !page) co_return report;
  co_await switchUnder(page->archiveSheet(), QStringLiteral("light"), QStringLiteral("07_archive_dark"),
                       QStringLiteral("08_archive_light"), outDir);
  if (!window || !page) co_return report;

  // The memory-map studio, opened in light and switched to dark while open.
  appearance.setMode(QStringLiteral("light"));
  page->openStudio();
  co_await clock.sleep(3000ms);
  if (!window || !page) co_return report;
  co_await switchUnder(page->studioSheet(), QStringLiteral("dark"), QStringLiteral("09_studio_light"),
                       QStringLiteral("10_studio_dark"), outDir);
  co_await clock.sleep(600ms);
  if (!window || !page) co_return report;

  // The settings window, opened in dark and switched to light while open.
  if (auto* root = window->findChild<NativeRootView*>()) emit root->settingsRequested();
  co_await clock.sleep(1200ms);
  if (!window) co_return report;
  QPointer<QWidget> settings;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && !settings && NativeLiveQAProbe::findFirstView<NativeSettingsView>(w)) settings = w;
  }
  co_await switchUnder(settings, QStringLiteral("light"), QStringLiteral("11_settings_dark"),
                       QStringLiteral("12_settings_light"), outDir);
  appearance.setMode(chosenBefore);
  co_return report;
}
