/*
 * Plays a user's round on the review page with synthetic keys, wheel notches and button clicks,
 * and records counts, notices and timings in a JSON report with snapshots in outDir. run() is one
 * coroutine whose stages follow on from each other's decks: keys and wheel, two hundred timed
 * decisions, light mode, a group taken to its summary, the day grid, and on request the system
 * library and a volume that goes away. The page can vanish during a wait, so view is a QPointer
 * that is tested again between stages. Confirmed cuts are carried out for real.
 */
#include "ReviewQAProbe.h"

#include "FrameIntervalRecorder.h"
#include "NativeLiveQAProbe.h"

#include "core/Clock.h"
#include "photolibrary/PhotoDeletionPrompt.h"
#include "photolibrary/SystemPhotoLibrary.h"
#include "review/NativeReviewStore.h"
#include "review/NativeReviewView.h"
#include "review/ReviewCardStage.h"
#include "review/ReviewDayGridOverlay.h"
#include "review/ReviewPoolCoordinator.h"
#include "review/ReviewImageMemory.h"
#include "review/ReviewPhotoImage.h"
#include "review/ReviewSummaryView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QWheelEvent>

using namespace std::chrono_literals;

namespace {

// The mount point taken away in the last stage; photos on it are recognised by this path prefix.
constexpr const char* kQAVolume = "/media/QA-Backup";

QString path(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// sendEvent delivers at once, so the key has been handled when this returns, though what it sets
// going may need a wait. It goes to the focused widget, or to the window when there is none.
void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(receiver, &event);
}

// One notch of a classic wheel over the stage (no phases, as X11 sends them).
void wheel(QWidget* stage, QPoint angle) {
  const QPointF at(stage->width() / 2.0, stage->height() / 2.0);
  // Angles are in eighths of a degree, so 120 is one notch of 15°. The pixel delta stays null, as
  // a classic wheel reports none.
  QWheelEvent event(at, stage->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(stage, &event);
}

// Sharp means that the front card's image is ready and the frame it would draw is not a degraded
// one. A missing card, image or frame counts as not sharp, so a caller can simply go on polling.
bool frontIsSharp(NativeReviewView& view) {
  const GalleryStack* front = view.store().current();
  if (!front) return false;
  ReviewPhotoImage* photo = view.stage()->photo(front->stackId);
  return photo && photo->status() == ReviewPhotoStatus::ready() && photo->frameToDraw() &&
         !photo->frameToDraw()->isDegraded;
}

// Counts the stage's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  // Returning false lets the paint go on to the stage; true would swallow it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Stands in for the whole report: when the page is lost midway, the figures gathered until then
// are not returned.
QJsonObject noReview() { return {{QStringLiteral("error"), QStringLiteral("no review page")}}; }

}  // namespace

QCoro::Task<QJsonObject> ReviewQAProbe::run(QWidget* window, QString outDir, bool unmountVolume) {
  Clock& clock = Clock::system();
  QJsonObject report;
  QPointer<NativeReviewView> view = window ? window->findChild<NativeReviewView*>() : nullptr;
  if (!view) co_return noReview();
  const auto snap = [&](const QString& name) {
    if (window) NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, name));
  };
  // Waits up to 6 s (60 × 100 ms) for a sharp front card. The round goes on without one, and
  // front_sharp records which case it was.
  for (int i = 0; i < 60 && view && !frontIsSharp(*view); ++i) co_await clock.sleep(100ms);
  if (!view) co_return noReview();
  report.insert(QStringLiteral("group"), view->groupLine());
  // A dialog another workspace left open (the photo library's consent) holds the keys, as it
  // should; it steps aside for the round and comes back unanswered.
  QPointer<QWidget> modal = QApplication::activeModalWidget();
  if (modal) {
    report.insert(QStringLiteral("set_aside"), QString::fromLatin1(modal->metaObject()->className()));
    modal->hide();
  }
  report.insert(QStringLiteral("front_sharp"), frontIsSharp(*view));
  snap(QStringLiteral("review_01_deck.png"));

  // Keep, then cut, then undo the cut, by keys.
  press(window, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  co_await clock.sleep(250ms);
  snap(QStringLiteral("review_02_kept.png"));
  report.insert(QStringLiteral("after_space"), view ? view->counterText() : QString());
  press(window, Qt::Key_Delete);
  co_await clock.sleep(200ms);
  snap(QStringLiteral("review_03_cut.png"));
  press(window, Qt::Key_Z, Qt::ControlModifier);
  co_await clock.sleep(400ms);
  snap(QStringLiteral("review_04_undone.png"));
  if (!view) co_return noReview();
  report.insert(QStringLiteral("after_undo"), view->counterText());
  // Counts the cuts left after the undo, which is 0 if the group began without cuts and the undo
  // took back the one made by Delete.
  report.insert(QStringLiteral("cut_after_undo"), static_cast<int>(view->store().deck().deleteItems().size()));
  press(window, Qt::Key_Right);
  co_await clock.sleep(300ms);
  press(window, Qt::Key_Left);
  co_await clock.sleep(300ms);

  // The wheel: three quick notches up cut the front card once; a sideways notch steps once.
  if (!view) co_return noReview();
  // Earlier steps may have left cuts behind, so the report holds only the difference the wheel
  // makes.
  const int cutsBefore = static_cast<int>(view->store().deck().deleteItems().size());
  for (int i = 0; i < 6; ++i) {
    wheel(view->stage(), QPoint(0, 120));
    co_await clock.sleep(30ms);
  }
  co_await clock.sleep(100ms);
  snap(QStringLiteral("review_05_wheel_cut.png"));
  if (!view) co_return noReview();
  report.insert(QStringLiteral("wheel_cuts"), static_cast<int>(view->store().deck().deleteItems().size()) - cutsBefore);
  const int indexBefore = view->store().index();
  co_await clock.sleep(300ms);
  // Both notches are sent with no wait between them, so they reach the stage as one burst.
  wheel(view->stage(), QPoint(-120, 0));
  wheel(view->stage(), QPoint(-120, 0));
  co_await clock.sleep(300ms);
  if (!view) co_return noReview();
  report.insert(QStringLiteral("wheel_steps"), view->store().index() - indexBefore);

  // Two hundred decisions at ten a second, a new group whenever one ends.
  view->store().setLightMode(false);
  PaintCounter counter;
  // The counter lives in the coroutine's frame and so survives the waits. It counts paints of the
  // stage alone.
  view->stage()->installEventFilter(&counter);
  FrameIntervalRecorder recorder(view->stage());
  recorder.start();
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 peakFrameCost = 0;
  for (int i = 0; i < 200; ++i) {
    if (!view) co_return noReview();
    // At a group's end (its last card decided) the next group comes, as the summary's button would.
    const NativeReviewStore& store = view->store();
    // Ended means that the summary is up, or that the front card is the last one and already
    // decided: with 12 cards, index 11 and a decision for its stack. Without the second case the
    // next key would fall on a card that has its decision.
    const bool ended = store.phase() == ReviewPhase::summary ||
                       (store.current() && store.index() + 1 == static_cast<int>(store.items().size()) &&
                        store.deck().decision(store.current()->stackId));
    if (ended) view->store().buildDeck();
    // Every third pass cuts: of the 200 passes, 67 send Delete (0, 3, up to 198) and 133 send
    // Space. Space carries its character as text, Delete none.
    press(window, i % 3 == 0 ? Qt::Key_Delete : Qt::Key_Space, Qt::NoModifier, i % 3 == 0 ? QString() : QStringLiteral(" "));
    // Sampled once per decision, right after the key, so the peak is the highest of 200 samples
    // and a rise between them can be missed.
    peakFrameCost = std::max(peakFrameCost, ReviewImageMemory::frameCost());
    co_await clock.sleep(100ms);
  }
  const double seconds = elapsed.elapsed() / 1000.0;
  QJsonObject decisions = recorder.stopAndSummarize();
  if (!view) co_return noReview();
  view->stage()->removeEventFilter(&counter);
  // Divides by the measured time and not by the nominal 20 s, since the work between the waits
  // stretches the loop: 1000 paints in 21.5 s give 46.51.
  decisions.insert(QStringLiteral("stage_paints_per_second"), FrameIntervalRecorder::twoDecimals(counter.paints / seconds));
  decisions.insert(QStringLiteral("seconds"), FrameIntervalRecorder::twoDecimals(seconds));
  // 1048576 is 1024 × 1024, so a cost of 268435456 is reported as 256.
  decisions.insert(QStringLiteral("peak_frame_memory_mb"), FrameIntervalRecorder::twoDecimals(peakFrameCost / 1048576.0));
  report.insert(QStringLiteral("decisions_200"), decisions);
  snap(QStringLiteral("review_06_after_200.png"));

  // The light mode of the deck itself.
  view->store().setLightMode(true);
  view->store().buildDeck();
  co_await clock.sleep(1500ms);
  snap(QStringLiteral("review_07_light.png"));
  if (!view) co_return noReview();
  view->store().setLightMode(false);

  // A group to its end: six cuts, a jump to the last card, a keep, and the summary.
  view->store().buildDeck();
  co_await clock.sleep(800ms);
  for (int i = 0; i < 6; ++i) {
    press(window, Qt::Key_Delete);
    co_await clock.sleep(120ms);
  }
  for (int i = 0; i < 4; ++i) press(window, Qt::Key_Down);
  press(window, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  co_await clock.sleep(1500ms);
  if (!view) co_return noReview();
  report.insert(QStringLiteral("summary_shown"), view->store().phase() == ReviewPhase::summary);
  snap(QStringLiteral("review_07b_summary.png"));
  // unmountVolume gates the confirmation as well as the unmounting at the end. Without it the
  // summary is reset and its cuts are not confirmed.
  if (unmountVolume && view->summary() && view->summary()->confirmButton()) {
    // Confirmed: the six go to the Trash and a new group comes.
    const QDir trash(QDir::homePath() + QStringLiteral("/.local/share/Trash/files"));
    // Counted before the click, so that files already in the Trash do not enter the figure.
    const qsizetype trashedBefore = trash.entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    view->summary()->confirmButton()->click();
    co_await clock.sleep(300ms);
    // The box is found by its object name and its button by the label "删除". If either differs,
    // nothing is confirmed and the round goes on, which then shows in trashed_files.
    if (auto* alert = view->findChild<QMessageBox*>(QStringLiteral("review.confirm"))) {
      snap(QStringLiteral("review_07c_confirm.png"));
      for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("删除")) button->click();
      }
    }
    co_await clock.sleep(300ms);
    if (!view) co_return noReview();
    report.insert(QStringLiteral("commit_notice"), view->store().notice());
    snap(QStringLiteral("review_07d_committed.png"));
    // Gives the files time to arrive in the Trash before they are counted.
    co_await clock.sleep(2000ms);
    report.insert(QStringLiteral("trashed_files"),
                  static_cast<int>(trash.entryList(QDir::Files | QDir::NoDotAndDotDot).size() - trashedBefore));
    snap(QStringLiteral("review_07e_next_group.png"));
  } else if (view) {
    view->store().resetAfterSummary();
  }

  // The day grid: Return opens the front card's day, the hero card lands on its tile, and a
  // tile of the day brings its photo into the group.
  if (!view) co_return noReview();
  view->store().buildDeck();
  co_await clock.sleep(800ms);
  press(window, Qt::Key_Return);
  co_await clock.sleep(900ms);
  if (!view) co_return noReview();
  if (ReviewDayGridOverlay* grid = view->dayGrid()) {
    QJsonObject day{{QStringLiteral("title"), grid->context().title},
                    {QStringLiteral("tiles"), static_cast<int>(grid->tiles().size())},
                    {QStringLiteral("revealed"), grid->isRevealed()},
                    {QStringLiteral("hero_landed"), !grid->isHeroActive()}};
    snap(QStringLiteral("review_10_day_grid.png"));
    const size_t before = view->store().items().size();
    for (ReviewDayGridTile* tile : grid->tiles()) {
      const auto& items = view->store().items();
      // Only a stack that is not yet in the group can make it grow. When all the day's tiles are
      // already in, none is chosen and group_grew_by stays 0.
      if (std::none_of(items.begin(), items.end(), [&](const GalleryStack& s) { return s.stackId == tile->stack().stackId; })) {
        emit tile->chosen(tile->stack());
        // Leaves the loop at once, because handling the choice can close the grid whose tiles are
        // being walked.
        break;
      }
    }
    co_await clock.sleep(600ms);
    if (!view) co_return noReview();
    // The sizes are unsigned, and the cast brings a shrunken group back to a negative number: 11
    // after 12 gives -1.
    day.insert(QStringLiteral("group_grew_by"), static_cast<int>(view->store().items().size() - before));
    day.insert(QStringLiteral("closed"), !view->store().dayContext().has_value());
    report.insert(QStringLiteral("day_grid"), day);
    snap(QStringLiteral("review_11_day_tile_chosen.png"));
  } else {
    // Here day_grid is a string, whereas an opened grid gives an object; a reader of the report
    // has to expect both.
    report.insert(QStringLiteral("day_grid"), QStringLiteral("did not open"));
  }

  // The system photo library as the source: its photos, a cloud-only one downloading, the
  // heart, and a commit to its Recently Deleted (the library's own question answered yes).
  // Only in the review round of its own: the commit changes the library other rounds read.
  if (!view) co_return noReview();
  if (qEnvironmentVariable("ORVANE_QA_ONLY") == QLatin1String("review")) {
    NativeReviewStore& store = view->store();
    store.setSourceMode(ReviewSourceMode::applePhotos);
    // Waits up to 10 s for the library to finish loading and a group to stand. view is tested
    // first because store was reached through it.
    for (int i = 0; i < 100 && view && (store.pool().isLoadingApple() || store.items().empty()); ++i) {
      co_await clock.sleep(100ms);
    }
    if (!view) co_return noReview();
    QJsonObject library{{QStringLiteral("pool"), static_cast<int>(store.pool().applePhotoStacks().size())},
                        {QStringLiteral("denied"), store.pool().appleAuthDenied()}};
    co_await clock.sleep(1500ms);
    snap(QStringLiteral("review_12_library.png"));
    // A photo kept only in the cloud (scripts/qa names it "cloud-…") to the front, to see its
    // badge while it downloads.
    for (const GalleryStack& stack : store.pool().applePhotoStacks()) {
      const QString id = stack.displayPhoto.filePath.mid(QStringLiteral("phasset://").size());
      const auto resources = store.pool().library().resources(id);
      if (!resources.empty() && resources.front().originalFilename.startsWith(QStringLiteral("cloud-"))) {
        // Empties the image memory, so that the photo has to be loaded afresh and its download can
        // be seen.
        ReviewImageMemory::clearAll();
        store.selectDayStack(stack);
        library.insert(QStringLiteral("cloud_photo"), resources.front().originalFilename);
        break;
      }
    }
    // The downloading state passes, so it is looked for every 50 ms for up to 2 s. The key is
    // written only when the state is caught: a missing cloud_progress_seen means that it was not
    // seen.
    for (int i = 0; i < 40 && view; ++i) {
      const GalleryStack* front = view->store().current();
      ReviewPhotoImage* photo = front ? view->stage()->photo(front->stackId) : nullptr;
      if (photo && photo->status().kind == ReviewPhotoStatus::Kind::downloadingCloud) {
        library.insert(QStringLiteral("cloud_progress_seen"), true);
        snap(QStringLiteral("review_13_library_cloud.png"));
        break;
      }
      co_await clock.sleep(50ms);
    }
    if (!view) co_return noReview();
    if (const GalleryStack* front = view->store().current()) {
      // A copy, because front points at the store's own stack and the group may change while the
      // favourite call is awaited.
      const GalleryStack liked = *front;
      co_await view->store().toggleAppleFavorite(liked);
      if (!view) co_return noReview();
      library.insert(QStringLiteral("favorite_notice"), view->store().notice());
      library.insert(QStringLiteral("favorite"), view->store().isAppleFavorite(liked));
      co_await clock.sleep(300ms);
      snap(QStringLiteral("review_14_library_heart.png"));
    }
    press(window, Qt::Key_Delete);
    co_await clock.sleep(300ms);
    press(window, Qt::Key_Delete);
    co_await clock.sleep(300ms);
    if (!view) co_return noReview();
    // Goes to the summary directly, with no need to decide the rest of the group.
    view->store().showSummary();
    co_await clock.sleep(600ms);
    library.insert(QStringLiteral("cut"), static_cast<int>(view->store().deck().deleteItems().size()));
    if (view->summary() && view->summary()->confirmButton()) view->summary()->confirmButton()->click();
    co_await clock.sleep(300ms);
    if (auto* alert = view->findChild<QMessageBox*>(QStringLiteral("review.confirm"))) {
      library.insert(QStringLiteral("alert"), alert->text());
      for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("删除")) button->click();
      }
    }
    // The library asks on its own before anything leaves for Recently Deleted.
    for (int i = 0; i < 30; ++i) {
      co_await clock.sleep(100ms);
      // The prompt is looked for among the top-level windows, not below the view, for up to 3 s.
      // Visibility is tested so that a hidden prompt is not answered.
      const auto prompts = QApplication::topLevelWidgets();
      const auto prompt = std::find_if(prompts.begin(), prompts.end(), [](QWidget* w) {
        return w->isVisible() && qobject_cast<PhotoDeletionPrompt*>(w);
      });
      if (prompt != prompts.end()) {
        snap(QStringLiteral("review_15_library_confirm.png"));
        // The search has already matched the type with qobject_cast, so the static_cast holds.
        static_cast<PhotoDeletionPrompt*>(*prompt)->deleteButton()->click();
        break;
      }
    }
    // Waits up to 5 s for the notice that names "最近删除". Testing for any notice would not do, as
    // the one from the favourite may still be there.
    for (int i = 0; i < 50 && view && !view->store().notice().contains(QStringLiteral("最近删除")); ++i) {
      co_await clock.sleep(100ms);
    }
    if (!view) co_return noReview();
    library.insert(QStringLiteral("commit_notice"), view->store().notice());
    snap(QStringLiteral("review_16_library_committed.png"));
    report.insert(QStringLiteral("library"), library);
    // The volume stage looks for photos by file path under the mount point, so the local source
    // has to be back first.
    view->store().setSourceMode(ReviewSourceMode::local);
    co_await clock.sleep(1200ms);
  }

  if (unmountVolume) {
    // A group with photos on the second volume, then the volume goes away under it.
    for (int i = 0; i < 60 && view; ++i) {
      // Asks for new groups, 60 at most, until one holds a photo from the volume. If none does,
      // the stage goes on with the last group built.
      const auto& items = view->store().items();
      if (std::any_of(items.begin(), items.end(), [](const GalleryStack& s) {
            return s.displayPhoto.filePath.startsWith(QLatin1String(kQAVolume));
          })) {
        break;
      }
      view->store().buildDeck();
    }
    co_await clock.sleep(1200ms);
    snap(QStringLiteral("review_08_volume_group.png"));
    // Blocks until umount has ended. The status is its exit code, or -2 when it could not be
    // started and -1 when it crashed; a volume with files still open is refused as busy and gives
    // a non-zero code.
    const int status = QProcess::execute(QStringLiteral("umount"), {QString::fromLatin1(kQAVolume)});
    report.insert(QStringLiteral("umount_status"), status);
    // Gives the page up to 5 s to put up a notice; after that an empty one is reported.
    for (int i = 0; i < 50 && view && view->store().notice().isEmpty(); ++i) co_await clock.sleep(100ms);
    if (!view) co_return noReview();
    report.insert(QStringLiteral("unmount_notice"), view->store().notice());
    snap(QStringLiteral("review_09_unmounted.png"));
  }
  if (modal) modal->show();
  co_return report;
}
