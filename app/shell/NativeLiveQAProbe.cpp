#include "NativeLiveQAProbe.h"

#include "ApplePhotosQAProbe.h"
#include "AppearanceQAProbe.h"
#include "DrivesQAProbe.h"
#include "FirstStartQAProbe.h"
#include "FirstWindowQAProbe.h"
#include "FrameIntervalRecorder.h"
#include "LauncherQAProbe.h"
#include "design/NativeDockMagnificationList.h"
#include "NativeToolbar.h"
#include "NativeToolbarButton.h"
#include "QuickLookQAProbe.h"
#include "ReviewQAProbe.h"
#include "ScrollBenchmark.h"

#include "atlas/LumenAstrolabeStage.h"
#include "atlas/NativeLumenAtlasStore.h"
#include "atlas/NativeLumenAtlasView.h"
#include "bursts/BurstsQARequests.h"
#include "core/Clock.h"
#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "design/Appearance.h"
#include "design/DSPillButton.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryFilterBar.h"
#include "gallery/NativeGalleryFooter.h"
#include "gallery/NativeGalleryScanBar.h"
#include "gallery/NativeGalleryView.h"
#include "gallery/NativePhotoPreview.h"
#include "history/NativeOperationHistorySheet.h"
#include "history/NativeOperationHistoryStore.h"
#include "history/NativeTaskCenterButton.h"
#include "history/NativeTaskCenterPopover.h"
#include "history/HistoryPlainButton.h"
#include "history/NativeTaskCenterRow.h"
#include "history/NativeTaskCenterStore.h"
#include "history/NativeOffsetWheelCard.h"
#include "history/NativeTimeEditSheet.h"
#include "portfolio/PortfolioQAProbe.h"
#include "history/NativeTimeEditStore.h"
#include "history/OperationDetailPane.h"
#include "map/MapGPSQAProbe.h"
#include "mapstudio/MapStudioQAProbe.h"
#include "map/MapFlightQAProbe.h"
#include "map/MapPageQAProbe.h"
#include "map/MapRouteQAProbe.h"
#include "history/PaintedRowList.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/NativeSettingsView.h"
#include "onboarding/SettingsKeyCap.h"
#include "onboarding/TabTourProgress.h"
#include "onboarding/SettingsKeyboardPage.h"
#include "map/NativeMapStore.h"
#include "map/NativePhotoMapView.h"
#include "NativeRootView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {

bool started = false;

QWidget* contentOf(QWidget* window) {
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
  return window;
}

// How long a workspace gets to settle after its first switch before its snapshot.
Clock::Duration settleTime(NativeTab tab) {
  switch (tab) {
    case NativeTab::map:
    case NativeTab::applePhotos:
    case NativeTab::duplicates:
      return 1600ms;
    case NativeTab::bursts:
      return 3600ms;
    default:
      return 750ms;
  }
}

// Brace lists stay out of coroutines (GCC cannot build them in a coroutine frame).
QJsonObject dockNotFound() { return {{QStringLiteral("error"), QStringLiteral("NativeDockMagnificationList not found")}}; }
QVariantMap info(const QString& key, const QString& value) { return {{key, value}}; }
QVariantMap burstsMode(const QString& layout) {
  return {{QStringLiteral("mode"), QStringLiteral("pro")}, {QStringLiteral("layout"), layout}};
}
std::vector<NativeTab> scrollRoute() {
  return {NativeTab::gallery, NativeTab::duplicates, NativeTab::applePhotos, NativeTab::cull, NativeTab::bursts};
}
std::vector<NativeTab> warmRoute() {
  return {NativeTab::gallery, NativeTab::duplicates, NativeTab::applePhotos, NativeTab::cull, NativeTab::review,
          NativeTab::map,     NativeTab::lumenAtlas, NativeTab::drives,      NativeTab::gallery};
}

QString snapshotPath(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

void writeReport(const QString& outDir, const QJsonObject& report) {
  QSaveFile file(QDir(outDir).filePath(QStringLiteral("qa_report.json")));
  if (file.open(QIODevice::WriteOnly)) {
    file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));  // keys come out sorted
    file.commit();
  }
}

// The rounds that run alone when ORVANE_QA_ONLY names them: the workspace they start on, how
// long it settles first, and the round (its report key is its name).
struct AloneRound {
  QString name;
  NativeTab tab;
  Clock::Duration settle;
  std::function<QCoro::Task<QJsonObject>(QPointer<QWidget>, QString)> run;
};

QCoro::Task<QJsonObject> portfolioRound(QPointer<QWidget> window, QString outDir) {
  QJsonObject result = co_await PortfolioQAProbe::run(QDir::homePath() + QStringLiteral("/Pictures/QA/Camera"), outDir);
  if (!window) co_return result;
  result.insert(QStringLiteral("task_center"), co_await NativeLiveQAProbe::capturePortfolioTask(window, outDir));
  co_return result;
}

// The capture-time sheet (whose apply and undo leave records), then the history and the tasks.
QCoro::Task<QJsonObject> historyRound(QPointer<QWidget> window, QString outDir) {
  QJsonObject result;
  result.insert(QStringLiteral("time_edit"), co_await NativeLiveQAProbe::captureTimeEdit(window, outDir));
  if (!window) co_return result;
  result.insert(QStringLiteral("history_and_tasks"), co_await NativeLiveQAProbe::captureHistoryAndTasks(window, outDir));
  co_return result;
}

// The review deck's round, which unmounts the QA volume in it.
QCoro::Task<QJsonObject> reviewRound(QPointer<QWidget> window, QString outDir) {
  NativeLiveQAProbe::captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_03_review.png")));
  co_return co_await ReviewQAProbe::run(window, outDir, true);
}

QCoro::Task<QJsonObject> mapStudioRound(QPointer<QWidget> window, QString outDir) {
  co_return co_await MapStudioQAProbe::run(window, outDir, QStringLiteral("2024-04-12"));
}

// The fly-in's round over the located camera day.
QCoro::Task<QJsonObject> mapFlightRound(QPointer<QWidget> window, QString outDir) {
  NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, info(QStringLiteral("dayID"), QStringLiteral("2024-01-08")));
  co_await Clock::system().sleep(2200ms);
  if (!window) co_return QJsonObject();
  co_return co_await MapFlightQAProbe::run(window, outDir);
}

QCoro::Task<QJsonObject> applePhotosRound(QPointer<QWidget> window, QString outDir) {
  co_return co_await ApplePhotosQAProbe::run(window, outDir);
}
QCoro::Task<QJsonObject> drivesRound(QPointer<QWidget> window, QString outDir) {
  co_return co_await DrivesQAProbe::run(window, outDir);
}
QCoro::Task<QJsonObject> launcherRound(QPointer<QWidget> window, QString outDir) {
  co_return co_await LauncherQAProbe::run(window, outDir);
}
QCoro::Task<QJsonObject> quickLookRound(QPointer<QWidget> window, QString outDir) {
  co_return co_await QuickLookQAProbe::run(window, outDir);
}

// The duplicates page: its exact groups, then its folder pairs.
QCoro::Task<QJsonObject> duplicatesRound(QPointer<QWidget> window, QString outDir) {
  Clock& clock = Clock::system();
  co_await clock.sleep(2500ms);
  if (!window) co_return QJsonObject();
  NativeLiveQAProbe::captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_06_duplicates.png")));
  NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, info(QStringLiteral("mode"), QStringLiteral("folderMerge")));
  co_await clock.sleep(3600ms);
  if (!window) co_return QJsonObject();
  NativeLiveQAProbe::captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_06b_duplicates_folder_merge.png")));
  NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, info(QStringLiteral("mode"), QStringLiteral("exactGroups")));
  co_return QJsonObject{{QStringLiteral("snapshots"), 2}};
}

std::vector<AloneRound> aloneRounds() {
  return {
      {QStringLiteral("quick_look"), NativeTab::gallery, 1500ms, quickLookRound},
      {QStringLiteral("portfolio"), NativeTab::gallery, 1500ms, portfolioRound},
      {QStringLiteral("history"), NativeTab::gallery, 1500ms, historyRound},
      {QStringLiteral("review"), NativeTab::review, 1500ms, reviewRound},
      {QStringLiteral("duplicates"), NativeTab::duplicates, 1500ms, duplicatesRound},
      {QStringLiteral("launcher"), NativeTab::gallery, 2000ms, launcherRound},
      {QStringLiteral("map_gps"), NativeTab::map, 2500ms, MapGPSQAProbe::run},
      {QStringLiteral("map_studio"), NativeTab::map, 2500ms, mapStudioRound},
      {QStringLiteral("apple_photos"), NativeTab::applePhotos, 2500ms, applePhotosRound},
      {QStringLiteral("drives"), NativeTab::drives, 2500ms, drivesRound},
      {QStringLiteral("map"), NativeTab::map, 0ms, MapPageQAProbe::run},
      {QStringLiteral("map_flight"), NativeTab::map, 2500ms, mapFlightRound},
      {QStringLiteral("map_route"), NativeTab::map, 2500ms, MapRouteQAProbe::run},
      {QStringLiteral("appearance"), NativeTab::map, 2500ms, AppearanceQAProbe::run},
      {QStringLiteral("first_window"), NativeTab::gallery, 1500ms, FirstWindowQAProbe::run},
  };
}

// A click on the first card, then Shift+Right until `count` cards are selected.
void selectFirstCards(GalleryCollectionView& grid, int count) {
  grid.verticalScrollBar()->setValue(0);
  grid.layoutNow();
  const QPointF first = grid.itemFrame(0).center();
  const QPointF global = grid.viewport()->mapToGlobal(first);
  QMouseEvent press(QEvent::MouseButtonPress, first, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, first, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &release);
  for (int i = 1; i < count; ++i) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(&grid, &key);
  }
}

}  // namespace

bool NativeLiveQAProbe::hasStarted() { return started; }

bool NativeLiveQAProbe::autoQuitRequested() {
  return qEnvironmentVariableIsSet("ORVANE_QA_AUTOQUIT") && qEnvironmentVariable("ORVANE_QA_AUTOQUIT") == QLatin1String("1");
}

void NativeLiveQAProbe::startIfRequested(NativeEngine& engine) {
  if (started) return;
  const QString out = qEnvironmentVariable("ORVANE_QA_OUT");
  if (out.isEmpty()) return;
  // Its rounds rename, cut and delete library files: only in a home folder the QA script made.
  if (!QFileInfo::exists(QDir::home().filePath(QStringLiteral(".orvane-qa-home")))) {
    qWarning("ORVANE_QA_OUT is set outside a QA home folder: the self-test does not run");
    return;
  }
  started = true;
  QDir().mkpath(out);  // a failure shows as missing files
  startSequence(&engine, out);
}

QCoro::Task<> NativeLiveQAProbe::startSequence(NativeEngine* engine, QString outDir) {
  QPointer<NativeEngine> live(engine);
  Clock& clock = Clock::system();
  // The suite runs once the service is ready, or after 45 s whatever came of it.
  co_await pollUntil(clock, {.interval = 250ms, .within = 45s}, [&] { return !live.isNull(); },
                     [&] { return live->phase().isReady(); });
  co_await clock.sleep(2200ms);
  co_await runFullSuite(outDir);
  if (autoQuitRequested()) QCoreApplication::quit();
}

QWidget* NativeLiveQAProbe::chooseWindow(const QList<QWidget*>& windows) {
  for (QWidget* w : windows) {
    if (w->isVisible() && w->width() > 600) return w;
  }
  return windows.isEmpty() ? nullptr : windows.front();
}

QCoro::Task<> NativeLiveQAProbe::runFullSuite(QString outDir) {
  QJsonObject report;
  // A first run's guide is up over the main window: its pages first, then skipped, so the
  // window chosen next is the main one and not the guide's sheet.
  report.insert(QStringLiteral("onboarding"), co_await captureOnboarding(outDir));
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow() && w->windowType() != Qt::Popup && !qobject_cast<QDialog*>(w)) windows << w;
  }
  QPointer<QWidget> window = chooseWindow(windows);
  if (!window) co_return;
  Clock& clock = Clock::system();
  window->raise();
  window->activateWindow();
  co_await clock.sleep(400ms);
  if (!window) co_return;
  // What came after the guide: the access prompt while access is undecided, and no tour under it.
  report.insert(QStringLiteral("after_guide"), co_await FirstStartQAProbe::afterGuide(window, outDir));
  if (!window) co_return;

  report.insert(QStringLiteral("tour"), co_await captureTour(window, outDir));
  if (!window) co_return;
  report.insert(QStringLiteral("settings"), co_await captureSettings(window, outDir));
  if (!window) co_return;
  if (qEnvironmentVariable("ORVANE_QA_ONLY") == QLatin1String("onboarding")) {
    writeReport(outDir, report);
    co_return;
  }
  // ORVANE_QA_ONLY=<round> runs one round alone, for work on it.
  const std::vector<AloneRound> rounds = aloneRounds();
  const QString only = qEnvironmentVariable("ORVANE_QA_ONLY");
  const auto alone = std::find_if(rounds.begin(), rounds.end(), [&only](const AloneRound& r) { return only == r.name; });
  if (alone != rounds.end()) {
    co_await measureTabSwitch(alone->tab, window);
    co_await clock.sleep(alone->settle);
    if (!window) co_return;
    QCoro::Task<QJsonObject> round = alone->run(window, outDir);
    const QJsonObject result = co_await std::move(round);
    report.insert(alone->name, result);
    writeReport(outDir, report);
    co_return;
  }
  // ORVANE_QA_ONLY=first_start: an empty library, then a scan of ~/Pictures/QA started the way
  // the scan bar starts one.
  if (qEnvironmentVariable("ORVANE_QA_ONLY") == QLatin1String("first_start")) {
    report.insert(QStringLiteral("first_start"), co_await captureFirstStart(window, outDir));
    writeReport(outDir, report);
    co_return;
  }
  report.insert(QStringLiteral("dock_sweep"), co_await measureDockSweep(window, outDir));

  QJsonObject cold;
  int position = 0;
  for (NativeTab tab : NativeTabs::allCases()) {
    ++position;
    if (!window) co_return;
    const QString raw = NativeTabs::rawValue(tab);
    cold.insert(raw, FrameIntervalRecorder::twoDecimals(co_await measureTabSwitch(tab, window)));
    co_await clock.sleep(settleTime(tab));
    captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_%1_%2.png").arg(position, 2, 10, QLatin1Char('0')).arg(raw)));
    if (tab == NativeTab::gallery) {
      report.insert(QStringLiteral("preview_arrow_hold"), co_await measurePreview(window, outDir));
      co_await captureSearchAndBatch(window, outDir);
    }
    if (tab == NativeTab::review) report.insert(QStringLiteral("review"), co_await ReviewQAProbe::run(window, outDir, false));
    if (tab == NativeTab::map) {
      NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, info(QStringLiteral("dayID"), QStringLiteral("2024-01-08")));
      co_await clock.sleep(2200ms);
      captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_04b_map_2024_01_08.png")));
      // The trip archive sheet, a window of its own.
      NotificationHub::shared().post(NativePhotoMapView::kQAOpenArchiveRequested, {});
      co_await clock.sleep(2500ms);
      for (QWidget* sheet : QApplication::topLevelWidgets()) {
        if (sheet->objectName() != QStringLiteral("map.archive") || !sheet->isVisible()) continue;
        captureWindowSnapshot(sheet, snapshotPath(outDir, QStringLiteral("tab_04c_map_archive.png")));
        sheet->close();
      }
      report.insert(QStringLiteral("map_gps"), co_await MapGPSQAProbe::run(window, outDir));
      if (!window) co_return;
      report.insert(QStringLiteral("map_route"), co_await MapRouteQAProbe::run(window, outDir));
      if (!window) co_return;
      report.insert(QStringLiteral("map_studio"), co_await MapStudioQAProbe::run(window, outDir, QStringLiteral("2024-04-12")));
      if (!window) co_return;
    } else if (tab == NativeTab::cull) {
      // A day of bursts in the loupe, the two-up compare and the 1:1 sheet (a window of its own).
      NotificationHub::shared().post(Notifications::QACullOpenFolderRequested,
                                     info(QStringLiteral("folder"), QDir::homePath() + QStringLiteral("/Pictures/QA/Camera/2024-05-20")));
      co_await clock.sleep(4000ms);
      const QStringList views{QStringLiteral("loupe"), QStringLiteral("compare"), QStringLiteral("zoom")};
      for (const QString& view : views) {
        NotificationHub::shared().post(Notifications::QACullViewRequested, info(QStringLiteral("view"), view));
        co_await clock.sleep(2500ms);
        if (!window) co_return;
        const QString name = snapshotPath(outDir, QStringLiteral("tab_%1c_cull_%2.png").arg(position, 2, 10, QLatin1Char('0')).arg(view));
        if (QWidget* sheet = view == QLatin1String("zoom") ? QApplication::activeModalWidget() : nullptr) {
          sheet->grab().save(name);
        } else {
          captureWindowSnapshot(window, name);
        }
      }
      NotificationHub::shared().post(Notifications::QACullViewRequested, info(QStringLiteral("view"), QStringLiteral("grid")));
      co_await clock.sleep(400ms);
      if (!window) co_return;
      // A session on the larger camera day, shown in its group grid (the scroll route measures it).
      NotificationHub::shared().post(Notifications::QACullOpenFolderRequested,
                                     info(QStringLiteral("folder"), QDir::homePath() + QStringLiteral("/Pictures/QA/Camera/2024-01-08")));
      co_await clock.sleep(5000ms);
      captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_%1b_cull_workspace.png").arg(position, 2, 10, QLatin1Char('0'))));
    } else if (tab == NativeTab::lumenAtlas) {
      report.insert(QStringLiteral("lumen_atlas"), co_await measureLumenAtlas(window, outDir));
    } else if (tab == NativeTab::duplicates) {
      NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, info(QStringLiteral("mode"), QStringLiteral("folderMerge")));
      co_await clock.sleep(3600ms);
      captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_06b_duplicates_folder_merge.png")));
      NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, info(QStringLiteral("mode"), QStringLiteral("exactGroups")));
      co_await clock.sleep(400ms);
    } else if (tab == NativeTab::bursts) {
      NotificationHub::shared().post(BurstsQARequests::proModeRequested, burstsMode(QStringLiteral("compare")));
      co_await clock.sleep(6000ms);
      captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_09b_bursts_pro_compare.png")));
      NotificationHub::shared().post(BurstsQARequests::proModeRequested, burstsMode(QStringLiteral("survey")));
      co_await clock.sleep(3000ms);
      captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_09c_bursts_pro_survey.png")));
      NotificationHub::shared().post(BurstsQARequests::proModeRequested, info(QStringLiteral("mode"), QStringLiteral("browse")));
      co_await clock.sleep(400ms);
    }
  }
  report.insert(QStringLiteral("cold_switch_ms"), cold);
  if (!window) co_return;
  report.insert(QStringLiteral("history_and_tasks"), co_await captureHistoryAndTasks(window, outDir));
  // After the history's round, whose undo takes the newest record.
  if (!window) co_return;
  report.insert(QStringLiteral("time_edit"), co_await captureTimeEdit(window, outDir));
  if (!window) co_return;
  report.insert(QStringLiteral("portfolio"), co_await portfolioRound(window, outDir));

  QJsonObject scroll;
  for (NativeTab tab : scrollRoute()) {
    if (!window) co_return;
    co_await measureTabSwitch(tab, window);
    co_await clock.sleep(450ms);
    if (!window) co_return;
    scroll.insert(NativeTabs::rawValue(tab), co_await ScrollBenchmark::measure(contentOf(window)));
  }
  report.insert(QStringLiteral("scroll_benchmarks"), scroll);

  QJsonObject warm;
  for (NativeTab tab : warmRoute()) {
    if (!window) co_return;
    warm.insert(NativeTabs::rawValue(tab), FrameIntervalRecorder::twoDecimals(co_await measureTabSwitch(tab, window)));
    co_await clock.sleep(90ms);
  }
  report.insert(QStringLiteral("warm_switch_ms"), warm);

  if (!window) co_return;
  co_await measureTabSwitch(NativeTab::gallery, window);
  co_await clock.sleep(600ms);
  if (!window) co_return;
  report.insert(QStringLiteral("quick_look"), co_await QuickLookQAProbe::run(window, outDir));
  // Last, as it switches the appearance under the open panels and back.
  if (!window) co_return;
  co_await measureTabSwitch(NativeTab::map, window);
  co_await clock.sleep(1500ms);
  if (!window) co_return;
  report.insert(QStringLiteral("appearance"), co_await AppearanceQAProbe::run(window, outDir));
  writeReport(outDir, report);
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureOnboarding(QString outDir) {
  Clock& clock = Clock::system();
  QJsonObject result;
  const auto findGuide = [] {
    NativeOnboardingView* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && !found) found = findFirstView<NativeOnboardingView>(w);
    }
    return found;
  };
  QPointer<NativeOnboardingView> guide = findGuide();
  result.insert(QStringLiteral("shown"), !guide.isNull());
  if (!guide) co_return result;
  co_await clock.sleep(600ms);  // its first page drawn
  if (!guide) co_return result;
  result.insert(QStringLiteral("alone"), FirstStartQAProbe::guideAlone(guide->window(), outDir));
  int captured = 0;
  for (int page = 0; page < NativeOnboardingView::kPageCount; ++page) {
    guide->jumpToPage(page);
    co_await clock.sleep(600ms);
    if (!guide) co_return result;
    captureWindowSnapshot(guide->window(), snapshotPath(outDir, QStringLiteral("onboarding_%1.png").arg(page + 1)));
    ++captured;
  }
  result.insert(QStringLiteral("pages"), captured);
  guide->skipButton()->click();
  co_await clock.sleep(800ms);
  result.insert(QStringLiteral("closed"), guide.isNull() || !guide->isVisible());
  co_return result;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureTour(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject result;
  QPointer<NativeRootView> root = findFirstView<NativeRootView>(window);
  if (!root) co_return result;
  co_await pollUntil(clock, {.interval = 50ms, .within = 4s}, [&] { return !root.isNull(); },
                     [&] { return root->tourOverlay() != nullptr; });
  if (!root || !root->tourOverlay()) co_return result;
  int captured = 0;
  for (int step = 0; step < 2 && root && root->tourOverlay(); ++step) {
    co_await clock.sleep(700ms);  // the anchored views report their frames
    if (!root || !root->tourOverlay()) break;
    captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tour_gallery_%1.png").arg(step + 1)));
    ++captured;
    if (step == 0) {
      root->tourOverlay()->advance();
    } else {
      // The second step spotlights the folder button: a click there steps the tour, and only that.
      result.insert(QStringLiteral("click"), co_await FirstStartQAProbe::tourClick(window, outDir));
    }
  }
  result.insert(QStringLiteral("steps"), captured);
  // The rounds after this one see the workspaces without their tours.
  for (NativeTab tab : NativeTabs::allCases()) TabTourProgress::markSeen(tab);
  if (root && root->tourOverlay()) root->tourOverlay()->finish();
  co_await clock.sleep(300ms);
  co_return result;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureSettings(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject result;
  auto* root = findFirstView<NativeRootView>(window);
  if (!root) co_return result;
  emit root->settingsRequested();  // as the toolbar's gear asks
  QPointer<NativeSettingsView> settings;
  const auto shown = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!settings && w->isVisible()) settings = findFirstView<NativeSettingsView>(w);
    }
    return !settings.isNull();
  };
  co_await pollUntil(clock, {.interval = 50ms, .within = 5s}, [&] { return !window.isNull(); }, shown);
  if (!settings) co_return result;
  QJsonArray tabs;
  for (SettingsTab tab : SettingsTabs::allCases()) {
    settings->selectTab(tab);
    co_await clock.sleep(tab == SettingsTab::shortcuts ? 1500ms : 600ms);  // the applications load first
    if (!settings) co_return result;
    const QString raw = SettingsTabs::rawValue(tab);
    captureWindowSnapshot(settings->window(), snapshotPath(outDir, QStringLiteral("settings_%1.png").arg(raw)));
    tabs.append(raw);
    if (tab == SettingsTab::keyboard) {
      if (auto* keys = qobject_cast<SettingsKeyboardPage*>(settings->page()); keys && !keys->caps().isEmpty()) {
        keys->caps().front()->click();
        co_await clock.sleep(500ms);
        if (!settings) co_return result;
        captureWindowSnapshot(settings->window(), snapshotPath(outDir, QStringLiteral("settings_keyboard_recording.png")));
      }
    }
  }
  result.insert(QStringLiteral("tabs"), tabs);
  settings->selectTab(SettingsTab::shortcuts);  // ends a recording
  settings->window()->close();
  co_return result;
}

QCoro::Task<> NativeLiveQAProbe::captureSearchAndBatch(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  auto* scanBar = findFirstView<NativeGalleryScanBar>(contentOf(window));
  auto* filterBar = findFirstView<NativeGalleryFilterBar>(contentOf(window));
  if (!scanBar || !filterBar) co_return;
  QPointer<NativeGalleryScanBar> scan(scanBar);
  QPointer<NativeGalleryFilterBar> filters(filterBar);
  scan->setSearchText(QStringLiteral("IMG"));
  scan->submitSearch();
  co_await clock.sleep(2500ms);
  if (!window || !scan || !filters) co_return;
  captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_01b_gallery_search.png")));
  if (DSPillButton* batch = filters->searchTools().batch) batch->click();
  co_await clock.sleep(800ms);
  if (!window || !scan || !filters) co_return;
  captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tab_01c_gallery_search_batch.png")));
  if (DSPillButton* batch = filters->searchTools().batch) batch->click();
  scan->clearSearchField();
  co_await clock.sleep(1500ms);
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureFirstStart(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject result;
  co_await measureTabSwitch(NativeTab::gallery, window);
  co_await clock.sleep(1500ms);
  if (!window) co_return result;
  captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("first_start_gallery.png")));

  // The way a user scans a folder: the scan bar's folder button, then 选择并扫描 in the panel.
  NativeEngine& engine = NativeEngine::shared();
  auto* scanBar = findFirstView<NativeGalleryScanBar>(contentOf(window));
  if (!scanBar) co_return result;
  scanBar->folderButton().click();
  const auto alive = [&] { return !window.isNull(); };
  QPointer<QFileDialog> panel;
  const auto panelShown = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) panel = d;
    }
    return !panel.isNull();
  };
  co_await pollUntil(clock, {.interval = 50ms, .within = 5s}, alive, panelShown);
  if (!window || !panel) co_return result;
  co_await clock.sleep(600ms);
  if (!window || !panel) co_return result;
  captureWindowSnapshot(panel, snapshotPath(outDir, QStringLiteral("first_start_folder_panel.png")));
  panel->setDirectory(QDir::homePath() + QStringLiteral("/Pictures/QA"));
  QElapsedTimer sinceStart;
  sinceStart.start();
  QMetaObject::invokeMethod(panel, "accept");
  const auto answered = [&] { return engine.scanMessage().has_value(); };
  co_await pollUntil(clock, {.interval = 20ms, .within = 15s}, alive, answered);
  if (!window) co_return result;
  result.insert(QStringLiteral("scan_message"), engine.scanMessageText());
  result.insert(QStringLiteral("scan_message_ms"), double(sinceStart.elapsed()));
  co_await clock.sleep(300ms);
  if (!window) co_return result;
  QMessageBox* alert = nullptr;
  for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
    if (box->isVisible()) alert = box;
  }
  result.insert(QStringLiteral("alert_shown"), alert != nullptr);
  result.insert(QStringLiteral("window_blocked"), QApplication::activeModalWidget() != nullptr);
  if (alert) alert->grab().save(snapshotPath(outDir, QStringLiteral("first_start_scan_alert.png")));
  // The grid fills behind the alert while the scan runs.
  co_await clock.sleep(6000ms);
  if (!window) co_return result;
  captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("first_start_scanned.png")));
  // The map follows the index the scan filled: its located photos are there without a restart.
  co_await measureTabSwitch(NativeTab::map, window);
  const auto located = [] { return !NativeMapStore::shared().points().empty(); };
  co_await pollUntil(clock, {.interval = 100ms, .within = 20s}, alive, located);
  co_await clock.sleep(2500ms);
  if (!window) co_return result;
  result.insert(QStringLiteral("map_points"), qint64(NativeMapStore::shared().points().size()));
  captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("first_start_map.png")));
  co_return result;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureHistoryAndTasks(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject walk;
  if (auto* toolbar = findFirstView<NativeToolbar>(contentOf(window))) toolbar->historyButton().click();
  co_await clock.sleep(1800ms);
  QPointer<NativeOperationHistorySheet> sheet;
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* found = qobject_cast<NativeOperationHistorySheet*>(w); found && found->isVisible()) sheet = found;
  }
  if (sheet) {
    sheet->grab().save(snapshotPath(outDir, QStringLiteral("sheet_operation_history.png")));
    // The screen as the user sees it: the sheet over the page.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      screen->grabWindow(0).save(snapshotPath(outDir, QStringLiteral("sheet_operation_history_screen.png")));
    }
    const auto& ops = sheet->store().operations();
    walk.insert(QStringLiteral("first_kind"), ops.empty() ? QString() : ops.front().kind);
    walk.insert(QStringLiteral("first_entries"), sheet->store().detail() ? int(sheet->store().detail()->entries.size()) : -1);
    // The newest record that can still be undone, chosen in the list.
    const auto undoable = std::find_if(ops.begin(), ops.end(), [](const OperationHistorySummary& op) { return op.canUndo; });
    const std::optional<OperationHistorySummary> first = undoable == ops.end() ? std::nullopt : std::optional(*undoable);
    if (first && sheet->store().selectedOpID() != first->opId) {
      co_await sheet->store().selectOperation(first->opId);
      co_await clock.sleep(400ms);
    }
    // The undo as a user makes it: the detail pane's button, then the sheet's confirmation.
    if (sheet && first && sheet->detailPane()->undoButton()->isVisible()) {
      walk.insert(QStringLiteral("undone_kind"), first->kind);
      sheet->detailPane()->undoButton()->click();
      co_await clock.sleep(400ms);
      if (sheet && sheet->confirmation()) {
        for (QAbstractButton* b : sheet->confirmation()->buttons()) {
          if (b->text() == QStringLiteral("执行撤销")) b->click();
        }
      }
      // The row's spinner while the undo runs.
      co_await pollUntil(clock, {.interval = 20ms, .within = 5s}, [&] { return !sheet.isNull(); },
                         [&] { return sheet->store().undoingOpID().has_value(); });
      if (sheet && sheet->store().undoingOpID()) {
        walk.insert(QStringLiteral("spinner_turns"), sheet->undoSpinnerTurns());
        sheet->grab().save(snapshotPath(outDir, QStringLiteral("sheet_operation_history_undoing.png")));
      }
      co_await pollUntil(clock, {.interval = 100ms, .within = 30s}, [&] { return !sheet.isNull(); },
                         [&] { return !sheet->store().undoingOpID() && sheet->store().undoNotice().has_value(); });
      if (sheet) {
        walk.insert(QStringLiteral("undo_notice"), sheet->store().undoNotice().value_or(QString()));
        sheet->grab().save(snapshotPath(outDir, QStringLiteral("sheet_operation_history_undone.png")));
        // The same record again: the service finds it done.
        co_await sheet->store().undo(*first);
        if (sheet) walk.insert(QStringLiteral("second_undo_notice"), sheet->store().undoNotice().value_or(QString()));
      }
    }
    if (sheet) sheet->doneButton()->click();
  }
  co_await clock.sleep(400ms);
  if (!window) co_return walk;
  QPointer<NativeTaskCenterButton> button = findFirstView<NativeTaskCenterButton>(contentOf(window));
  if (!button) co_return walk;
  NativeTaskCenterStore& center = NativeTaskCenterStore::shared();
  // A scan of the large folder the QA script prepared, seen on the button and stopped from the popover.
  const QString large = QDir::homePath() + QStringLiteral("/Pictures/QA-Large");
  if (QDir(large).exists()) {
    NativeEngine::shared().startScan(QStringLiteral("custom"), large);
    co_await pollUntil(clock, {.interval = 50ms, .within = 8s}, [&] { return !button.isNull(); },
                       [&] { return center.runningCount() >= 1; });
    if (!button) co_return walk;
    walk.insert(QStringLiteral("button_while_scanning"), button->labelText() + QLatin1Char('/') + button->glyph());
    button->click();
    co_await clock.sleep(300ms);
    if (!button || !button->popover()) co_return walk;
    button->popover()->grab().save(snapshotPath(outDir, QStringLiteral("popover_task_center_running.png")));
    QStringList titles;
    if (const auto rows = button->popover()->rows(); !rows.empty()) {
      for (DSPillButton* action : rows.front()->shownButtons()) titles << action->text();
      if (rows.front()->stopButton()->isVisible()) rows.front()->stopButton()->click();
    }
    walk.insert(QStringLiteral("running_row_actions"), titles.join(QLatin1Char(',')));
    co_await pollUntil(clock, {.interval = 100ms, .within = 15s}, [&] { return !button.isNull(); }, [&] {
      return center.runningCount() == 0 && !center.tasks().empty();
    });
    if (!center.tasks().empty()) {
      const UnifiedTaskItem& scan = center.tasks().front();
      walk.insert(QStringLiteral("scan_after_stop"),
                  scan.status + QStringLiteral(" %1/%2").arg(scan.progress).arg(scan.total));
    }
    co_await clock.sleep(300ms);
  } else {
    button->click();
    co_await clock.sleep(900ms);
  }
  if (button && button->popover()) {
    button->popover()->grab().save(snapshotPath(outDir, QStringLiteral("popover_task_center.png")));
  }
  center.setPopoverOpen(false);
  co_await clock.sleep(200ms);
  co_return walk;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::capturePortfolioTask(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject walk;
  QPointer<NativeTaskCenterButton> button = findFirstView<NativeTaskCenterButton>(contentOf(window));
  if (!button) co_return walk;
  NativeTaskCenterStore& center = NativeTaskCenterStore::shared();
  const auto gone = [&] { return !button.isNull(); };
  const auto exportRow = [&]() -> NativeTaskCenterRow* {
    if (!button || !button->popover()) return nullptr;
    for (NativeTaskCenterRow* row : button->popover()->rows()) {
      if (row->item().id == QLatin1String("portfolio_export:live")) return row;
    }
    return nullptr;
  };
  const auto note = [&](const QString& key, const QString& snapshot) {
    if (NativeTaskCenterRow* row = exportRow()) {
      const UnifiedTaskItem& item = row->item();
      walk.insert(key, item.status + QLatin1Char('|') + item.title + QLatin1Char('|') + item.detail + QLatin1Char('|') +
                           item.honestLimitation);
    }
    if (button && button->popover()) button->popover()->grab().save(snapshotPath(outDir, snapshot));
  };
  // The finished export, then run again from its row, stopped from it, and run once more.
  center.setPopoverOpen(true);
  co_await pollUntil(clock, {.interval = 100ms, .within = 5s}, gone, [&] { return exportRow() != nullptr; });
  co_await clock.sleep(300ms);
  note(QStringLiteral("done"), QStringLiteral("popover_task_center_portfolio_done.png"));
  if (NativeTaskCenterRow* row = exportRow(); row && row->retryButton()->isVisible()) row->retryButton()->click();
  co_await pollUntil(clock, {.interval = 100ms, .within = 10s}, gone, [&] {
    NativeTaskCenterRow* row = exportRow();
    return row && row->item().isRunning() && row->item().progress > 0;
  });
  note(QStringLiteral("running"), QStringLiteral("popover_task_center_portfolio_running.png"));
  if (NativeTaskCenterRow* row = exportRow(); row && row->stopButton()->isVisible()) row->stopButton()->click();
  co_await pollUntil(clock, {.interval = 100ms, .within = 30s}, gone, [&] {
    NativeTaskCenterRow* row = exportRow();
    return row && row->item().status == QLatin1String("failed");
  });
  co_await clock.sleep(300ms);
  note(QStringLiteral("stopped"), QStringLiteral("popover_task_center_portfolio_stopped.png"));
  center.setPopoverOpen(false);
  co_await clock.sleep(200ms);
  co_return walk;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::captureTimeEdit(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject walk;
  co_await measureTabSwitch(NativeTab::gallery, window);
  co_await clock.sleep(600ms);
  if (!window) co_return walk;
  QPointer<NativeGalleryView> view = findFirstView<NativeGalleryView>(contentOf(window));
  QPointer<NativeGalleryFooter> footer = findFirstView<NativeGalleryFooter>(contentOf(window));
  if (!view || !footer || view->stacks().size() < 20) co_return walk;
  selectFirstCards(view->collectionView(), 20);
  co_await clock.sleep(300ms);
  if (!footer) co_return walk;
  footer->editTimeButton().click();
  co_await clock.sleep(900ms);
  QPointer<NativeTimeEditSheet> sheet;
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* found = qobject_cast<NativeTimeEditSheet*>(w); found && found->isVisible()) sheet = found;
  }
  if (!sheet) co_return walk;
  const auto snap = [&](const QString& name) {
    if (sheet) sheet->window()->grab().save(snapshotPath(outDir, name));
  };
  walk.insert(QStringLiteral("subtitle"), sheet->subtitle());
  if (QPushButton* later = sheet->offsetCard().quickButton(QStringLiteral("+1 小时"))) later->click();
  co_await clock.sleep(300ms);
  snap(QStringLiteral("sheet_time_edit.png"));
  if (!sheet) co_return walk;
  sheet->previewButton().click();
  const auto sheetGone = [&] { return !sheet.isNull(); };
  const auto previewed = [&] { return sheet->store().preview().has_value() && !sheet->store().isPreviewing(); };
  co_await pollUntil(clock, {.interval = 100ms, .within = 20s}, sheetGone, previewed);
  co_await clock.sleep(300ms);
  if (!sheet) co_return walk;
  walk.insert(QStringLiteral("sample_rows"), sheet->sampleCard().rowCount());
  walk.insert(QStringLiteral("count_line"), sheet->countLine().text());
  snap(QStringLiteral("sheet_time_edit_preview.png"));
  sheet->applyButton().click();
  const auto applied = [&] { return sheet->store().job().has_value() && !sheet->store().isApplying(); };
  co_await pollUntil(clock, {.interval = 100ms, .within = 60s}, sheetGone, applied);
  co_await clock.sleep(300ms);
  if (!sheet) co_return walk;
  walk.insert(QStringLiteral("result"), sheet->resultTitle().text() + QLatin1Char(' ') + sheet->resultCounts().text());
  walk.insert(QStringLiteral("error"), sheet->errorLine().text());
  snap(QStringLiteral("sheet_time_edit_result.png"));
  // The sheet's own undo gives the library its times back for the rounds after this one.
  if (sheet->undoButton().isVisible()) {
    sheet->undoButton().click();
    const auto undone = [&] { return !sheet->store().isUndoing() && (sheet->store().notice() || sheet->store().errorMessage()); };
    co_await pollUntil(clock, {.interval = 100ms, .within = 30s}, sheetGone, undone);
    co_await clock.sleep(300ms);
    if (!sheet) co_return walk;
    walk.insert(QStringLiteral("undo"), sheet->store().notice().value_or(sheet->store().errorMessage().value_or(QString())));
    snap(QStringLiteral("sheet_time_edit_undone.png"));
  }
  if (sheet) sheet->closeButton().click();
  co_await clock.sleep(600ms);
  co_return walk;
}

QCoro::Task<double> NativeLiveQAProbe::measureTabSwitch(NativeTab tab, QWidget* target) {
  QPointer<QWidget> window(target);
  const auto t0 = std::chrono::steady_clock::now();
  NotificationHub::shared().post(Notifications::TabRequested, info(Notifications::TabKey, NativeTabs::rawValue(tab)));
  // Whatever the event loop runs first, then layout and a synchronous paint.
  co_await Clock::system().sleep(0ms);
  if (window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
  }
  co_return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::measurePreview(QWidget* window, QString outDir) {
  QPointer<NativeGalleryView> grid = findFirstView<NativeGalleryView>(contentOf(window));
  if (!grid || grid->stacks().empty()) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no grid")}};
  Clock& clock = Clock::system();
  const std::vector<GalleryStack>& stacks = grid->stacks();
  const auto twin = std::find_if(stacks.begin(), stacks.end(), [](const GalleryStack& s) { return s.hasRaw; });
  const GalleryStack first = twin != stacks.end() ? *twin : stacks.front();
  emit grid->previewRequested(first);
  co_await clock.sleep(2500ms);
  QPointer<NativePhotoPreview> preview;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = w->findChild<NativePhotoPreview*>(); found && found->isVisible()) preview = found;
  }
  if (!preview) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no preview")}};
  const auto snap = [&](const QString& name) {
    if (preview) preview->window()->grab().toImage().save(snapshotPath(outDir, name));
  };
  snap(QStringLiteral("tab_01b_gallery_preview.png"));
  if (first.hasRaw) {
    preview->toggleCompare();
    co_await clock.sleep(2500ms);
    snap(QStringLiteral("tab_01c_gallery_preview_raw_compare.png"));
    if (preview) preview->toggleCompare();
  }
  if (!preview) co_return {};
  preview->toggleZoom();
  co_await clock.sleep(800ms);
  snap(QStringLiteral("tab_01d_gallery_preview_zoom.png"));
  if (!preview) co_return {};
  preview->toggleZoom();
  // Holding an arrow key: one step a frame.
  FrameIntervalRecorder recorder(preview);
  recorder.start();
  for (int i = 0; i < 200 && preview; ++i) {
    preview->navigatePreview(1);
    co_await clock.sleep(16ms);
  }
  QJsonObject summary = recorder.stopAndSummarize();
  co_await clock.sleep(1500ms);
  snap(QStringLiteral("tab_01e_gallery_preview_after_200.png"));
  if (preview) QMetaObject::invokeMethod(preview->window(), "reject");
  co_await clock.sleep(600ms);
  co_return summary;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::measureDockSweep(QWidget* window, QString outDir) {
  QPointer<NativeDockMagnificationList> dock = findFirstView<NativeDockMagnificationList>(contentOf(window));
  if (!dock) co_return dockNotFound();
  QPointer<QWidget> live(window);
  Clock& clock = Clock::system();
  FrameIntervalRecorder recorder(dock);
  recorder.start();
  const double top = std::max<double>(dock->height() - 12, 60);
  for (int i = 0; i <= 60; ++i) {
    if (!dock) break;
    dock->simulateHoverForQA(8 + (top - 8) * i / 60);
    co_await clock.sleep(10ms);
  }
  const QJsonObject summary = recorder.stopAndSummarize();
  if (dock) dock->simulateHoverForQA(124);
  co_await clock.sleep(260ms);
  if (live) captureWindowSnapshot(live, snapshotPath(outDir, QStringLiteral("00_dock_magnify_hover.png")));
  if (dock) dock->simulateHoverForQA(std::nullopt);
  // The rows ease back for most of a second (longer on a slow display): wait until they rest,
  // so the snapshots after the sweep do not show them still grown.
  for (int i = 0; i < 150 && dock && dock->isAnimating(); ++i) co_await clock.sleep(20ms);
  co_return summary;
}

QCoro::Task<QJsonObject> NativeLiveQAProbe::measureLumenAtlas(QWidget* window, QString outDir) {
  QPointer<NativeLumenAtlasView> view = findFirstView<NativeLumenAtlasView>(contentOf(window));
  QPointer<LumenAstrolabeStage> stage = view ? view->stage() : nullptr;
  QJsonObject result;
  if (!view || !stage) {
    result.insert(QStringLiteral("error"), QStringLiteral("NativeLumenAtlasView not found"));
    co_return result;
  }
  QPointer<QWidget> live(window);
  Clock& clock = Clock::system();
  const auto moveTo = [](QWidget* target, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  };
  // Two turns round the dial along the arcs' band, one step every 10 ms.
  FrameIntervalRecorder recorder(stage);
  recorder.start();
  for (int i = 0; i <= 144; ++i) {
    if (!stage) break;
    const double angle = (i * 5.0 - 90.0) * M_PI / 180.0;
    moveTo(stage, stage->stageCentre() + QPointF(std::cos(angle), std::sin(angle)) * 150);
    co_await clock.sleep(10ms);
  }
  result.insert(QStringLiteral("hover_sweep"), recorder.stopAndSummarize());
  if (!view || !stage) co_return result;
  NativeLumenAtlasStore& store = view->store();
  const std::vector<LumenSegment> arcs = store.segments();
  result.insert(QStringLiteral("segments"), static_cast<int>(arcs.size()));
  if (arcs.size() > 1) {
    const double angle = arcs[1].midAngle() * M_PI / 180.0;
    moveTo(stage, stage->stageCentre() + QPointF(std::cos(angle), std::sin(angle)) * 150);
    co_await clock.sleep(500ms);
    if (live) captureWindowSnapshot(live, snapshotPath(outDir, QStringLiteral("tab_02b_lumenAtlas_hover.png")));
    if (!view) co_return result;
    store.clickSegment(arcs[1].id);
  }
  co_await clock.sleep(300ms);
  if (!view) co_return result;
  store.setHoveredSegment(std::nullopt);
  store.setDimension(LumenDimension::camera);
  co_await clock.sleep(1500ms);
  if (live) captureWindowSnapshot(live, snapshotPath(outDir, QStringLiteral("tab_02c_lumenAtlas_camera.png")));
  if (!view) co_return result;
  QElapsedTimer timer;
  timer.start();
  const std::optional<QByteArray> png = co_await view->store().renderPoster(Appearance::shared().isDark());
  result.insert(QStringLiteral("poster_ms"), static_cast<double>(timer.elapsed()));
  if (view) view->store().finishPosterExport();
  if (png) {
    QSaveFile file(snapshotPath(outDir, QStringLiteral("lumen_atlas_poster.png")));
    if (file.open(QIODevice::WriteOnly) && file.write(*png) == png->size()) file.commit();
  }
  result.insert(QStringLiteral("poster_bytes"), png ? static_cast<double>(png->size()) : 0.0);
  co_return result;
}

void NativeLiveQAProbe::captureWindowSnapshot(QWidget* window, const QString& path) {
  QWidget* content = contentOf(window);
  if (!content) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (content->width() <= 10 || content->height() <= 10) return;
  const QImage image = content->grab().toImage();
  if (image.isNull()) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  if (image.save(&file, "PNG")) file.commit();
}
