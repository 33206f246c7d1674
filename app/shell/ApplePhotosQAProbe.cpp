/*
 * Drives the Photos-gap view and its store through one import whose source files are partly broken
 * on purpose, saves numbered PNG snapshots into the output directory and gathers readings in a
 * JSON object. The steps build on one another: the group selection supplies the paths that are
 * removed or overwritten, the import then meets them, and the retry needs the copies put back
 * first. Between steps the coroutine polls the store or sleeps, so the view can change or be
 * destroyed meanwhile. When the view or the window is found gone, the run ends early with the
 * readings gathered so far.
 */
#include "ApplePhotosQAProbe.h"

#include "NativeLiveQAProbe.h"
#include "ScrollBenchmark.h"

#include "applephotos/ApplePhotoGridView.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/ApplePhotoImportFooter.h"
#include "applephotos/ApplePhotoImportPreflightSheet.h"
#include "applephotos/ApplePhotoImportReportSheet.h"
#include "applephotos/NativeApplePhotosStore.h"
#include "applephotos/NativeApplePhotosView.h"
#include "core/Clock.h"
#include "core/PollUntil.h"
#include "design/Appearance.h"
#include "design/DSPillButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

QString snapshot(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// The folder the QA script filled for the import: a folder group of its own.
constexpr auto kImportFolder = "/Pictures/QA-Gap/Import";

}  // namespace

// The directory is taken by value so that the coroutine frame keeps its own copy across
// suspensions. The window arrives as a raw pointer and is put into a QPointer before the first
// co_await.
QCoro::Task<QJsonObject> ApplePhotosQAProbe::run(QWidget* window, QString outDir) {
  QJsonObject result;
  Clock& clock = Clock::system();
  QPointer<QWidget> win(window);
  QPointer<NativeApplePhotosView> view = NativeLiveQAProbe::findFirstView<NativeApplePhotosView>(window);
  if (!view) {
    result.insert(QStringLiteral("error"), QStringLiteral("NativeApplePhotosView not found"));
    co_return result;
  }
  NativeApplePhotosStore& store = view->store();
  // QPointer turns null when its widget is destroyed, so this is the test to repeat after a
  // suspension, before the view or the store reference taken from it is used again.
  const auto alive = [&] { return !view.isNull() && !win.isNull(); };

  // Scan the library: the gap and its groups.
  store.scanPhotoLibraryTask();
  // Scanning, analysing and loading must all have ended, or the total read below would be that of
  // a half-built list. After the 120 s limit the run still goes on, since just the widgets'
  // lifetime is checked next.
  co_await pollUntil(clock, {.interval = 100ms, .within = 120s}, alive,
                     [&] { return !store.isScanning() && !store.isAnalyzingAll() && !store.isLoading() && store.ready(); });
  if (!alive()) co_return result;
  result.insert(QStringLiteral("gap_before"), store.total());
  co_await clock.sleep(1200ms);
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_01_grid.png")));
  // RAW files skipped through the hero's switch, then shown again.
  store.setSkipsRAW(!store.skipsRAW());
  co_await clock.sleep(600ms);
  if (!alive()) co_return result;
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_01b_skip_raw.png")));
  // The second toggle returns the switch to the value it had on entry, whichever that was, so the
  // import below runs with that setting.
  store.setSkipsRAW(!store.skipsRAW());
  co_await clock.sleep(300ms);
  if (!alive()) co_return result;

  // Open the import folder's group and select it all.
  view->setMode(ApplePhotoGroupMode::Folder);
  const QString folder = QDir::homePath() + QLatin1String(kImportFolder);
  // The group id is the prefix plus the absolute folder path: with a home of /home/qa it reads
  // "folder:/home/qa/Pictures/QA-Gap/Import".
  const ApplePhotoGroup* group = store.group(QStringLiteral("folder:") + folder, ApplePhotoGroupMode::Folder);
  if (!group) {
    result.insert(QStringLiteral("error"), QStringLiteral("no group for ") + folder);
    co_return result;
  }
  view->openGroup(group->id);
  view->toggleSelectAll();
  // This vector is the probe's own, so the paths in it stay usable for the file changes below even
  // when the selection or the store's list changes later.
  const std::vector<ApplePhotoItem> chosen = view->selectedItems();
  result.insert(QStringLiteral("selected"), static_cast<qint64>(chosen.size()));
  co_await clock.sleep(400ms);
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_02_group_selected.png")));

  // Two photos vanish and one is damaged after the scan; copies wait beside them.
  QStringList moved;
  // With five photos chosen, items 0 and 1 are copied aside and deleted, item 2 is copied aside
  // and overwritten with 11 bytes of text, and items 3 and 4 stay whole. A leftover copy is
  // removed first because QFile::copy refuses to overwrite. If the copy fails, the photo is left
  // untouched and out of the list to restore.
  for (size_t i = 0; i < chosen.size() && i < 3; ++i) {
    const QString path = chosen[i].filePath;
    QFile::remove(path + QStringLiteral(".qa"));
    if (!QFile::copy(path, path + QStringLiteral(".qa"))) continue;
    moved << path;
    if (i < 2) {
      QFile::remove(path);
    } else if (QFile damaged(path); damaged.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      damaged.write("not a photo");
    }
  }

  // The footer's main button asks; the preflight sheet shows for 50 photos or more.
  result.insert(QStringLiteral("footer_primary"), view->footer()->primaryButton()->text());
  view->footer()->primaryButton()->click();
  // An import that opens no sheet lets this wait run to its 30 s limit, and the block below is
  // then skipped.
  co_await pollUntil(clock, {.interval = 50ms, .within = 30s}, alive, [&] { return view->preflightSheet() != nullptr; });
  if (!alive()) co_return result;
  if (ApplePhotoImportPreflightSheet* sheet = view->preflightSheet()) {
    co_await clock.sleep(300ms);
    if (!alive() || !view->preflightSheet()) co_return result;
    view->preflightSheet()->grab().save(snapshot(outDir, QStringLiteral("apple_photos_03_preflight_sheet.png")));
    result.insert(QStringLiteral("preflight_start"), sheet->startButton()->text());
    sheet->startButton()->click();
  }
  co_await pollUntil(clock, {.interval = 50ms, .within = 30s}, alive, [&] { return store.isImporting(); });
  // The banner is worth a picture once at least one photo is processed. The second half of the
  // condition ends the wait for an import that has already finished.
  co_await pollUntil(clock, {.interval = 50ms, .within = 30s}, alive, [&] { return store.importProcessedCount() > 0 || !store.isImporting(); });
  if (!alive()) co_return result;
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_04_progress_banner.png")));
  co_await pollUntil(clock, {.interval = 100ms, .within = 180s}, alive, [&] { return !store.isImporting(); });
  // The journal is dereferenced for the headline and the failed count, so a run that left none
  // stops here.
  if (!alive() || !store.lastImportJournal()) co_return result;
  co_await clock.sleep(500ms);
  result.insert(QStringLiteral("first_run"), store.lastImportJournal()->headline());
  result.insert(QStringLiteral("first_run_failed"), store.lastImportJournal()->failedCount());
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_05_report_banner.png")));

  // The report sheet with its category chips, light then dark.
  view->openImportReport();
  co_await clock.sleep(500ms);
  if (!alive() || !view->reportSheet()) co_return result;
  QStringList chips;
  for (DSPillButton* chip : view->reportSheet()->chips()) chips << chip->text();
  result.insert(QStringLiteral("report_chips"), chips.join(QStringLiteral(" | ")));
  view->reportSheet()->grab().save(snapshot(outDir, QStringLiteral("apple_photos_06_report_sheet_light.png")));
  // Index 1 is the second chip, so at least two must exist before it is clicked.
  if (view->reportSheet()->chips().size() >= 2) {
    view->reportSheet()->chips()[1]->click();
    co_await clock.sleep(400ms);
    if (!alive() || !view->reportSheet()) co_return result;
    view->reportSheet()->grab().save(snapshot(outDir, QStringLiteral("apple_photos_07_report_sheet_chip.png")));
  }
  // The mode is read before the switch to dark so that the same string can be set again after the
  // dark snapshots.
  const QString mode = Appearance::shared().mode();
  Appearance::shared().setMode(QStringLiteral("dark"));
  co_await clock.sleep(700ms);
  if (!alive() || !view->reportSheet()) co_return result;
  view->reportSheet()->grab().save(snapshot(outDir, QStringLiteral("apple_photos_08_report_sheet_dark.png")));
  view->reportSheet()->reject();
  co_await clock.sleep(400ms);
  if (!alive()) co_return result;
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_09_grid_dark.png")));
  Appearance::shared().setMode(mode);
  co_await clock.sleep(500ms);

  // The files come back; only the failed ones run again.
  for (const QString& path : moved) {
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".qa"), path);
  }
  co_await store.retryFailedImports();
  // The retry task is awaited first, then the importing flag is polled too, so the journal read
  // below is not that of a run still going.
  co_await pollUntil(clock, {.interval = 100ms, .within = 120s}, alive, [&] { return !store.isImporting(); });
  if (!alive() || !store.lastImportJournal()) co_return result;
  result.insert(QStringLiteral("retry_label"), store.lastImportJournal()->label);
  result.insert(QStringLiteral("retry_run"), store.lastImportJournal()->headline());
  // The list is refreshed before the total is read, so that gap_after can be set against
  // gap_before.
  co_await store.refreshStatusAndList(true);
  if (!alive()) co_return result;
  result.insert(QStringLiteral("gap_after"), store.total());
  co_await clock.sleep(800ms);
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("apple_photos_10_after_retry.png")));

  // The whole gap paged in, then scrolled.
  view->closeGroup();  // back to everything
  // Index changes from the files put back may reload the list meanwhile: page until all is in.
  QElapsedTimer paging;
  paging.start();
  // Paging goes on while the store has more, is loading, or the grid shows fewer items than the
  // total: 400 shown of 1000 keeps the loop going even when nothing is in flight. The next page is
  // requested just when no load is running, and the sleep hands control back to the event loop so
  // that loads can finish. After 180000 ms, three minutes, the loop gives up and the count reached
  // is reported.
  while (alive() && paging.elapsed() < 180000 &&
         (store.hasMore() || store.isLoading() || store.isLoadingMore() ||
          static_cast<qint64>(view->grid()->currentItemIDs().size()) < store.total())) {
    if (!store.isLoading() && !store.isLoadingMore() && store.hasMore()) store.loadMore();
    co_await clock.sleep(60ms);
  }
  if (!alive()) co_return result;
  result.insert(QStringLiteral("grid_items"), static_cast<qint64>(view->grid()->currentItemIDs().size()));
  co_await clock.sleep(600ms);
  if (!alive()) co_return result;
  // Measured last, so that the scroll runs over the grid with its pages already in.
  result.insert(QStringLiteral("grid_scroll"), co_await ScrollBenchmark::measure(view));
  co_return result;
}
