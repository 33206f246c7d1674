#include "ReviewQAProbe.h"

#include "FrameIntervalRecorder.h"
#include "NativeLiveQAProbe.h"

#include "core/Clock.h"
#include "review/NativeReviewStore.h"
#include "review/NativeReviewView.h"
#include "review/ReviewCardStage.h"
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

constexpr const char* kQAVolume = "/media/QA-Backup";

QString path(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(receiver, &event);
}

// One notch of a classic wheel over the stage (no phases, as X11 sends them).
void wheel(QWidget* stage, QPoint angle) {
  const QPointF at(stage->width() / 2.0, stage->height() / 2.0);
  QWheelEvent event(at, stage->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(stage, &event);
}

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
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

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
  report.insert(QStringLiteral("cut_after_undo"), static_cast<int>(view->store().deck().deleteItems().size()));
  press(window, Qt::Key_Right);
  co_await clock.sleep(300ms);
  press(window, Qt::Key_Left);
  co_await clock.sleep(300ms);

  // The wheel: three quick notches up cut the front card once; a sideways notch steps once.
  if (!view) co_return noReview();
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
  wheel(view->stage(), QPoint(-120, 0));
  wheel(view->stage(), QPoint(-120, 0));
  co_await clock.sleep(300ms);
  if (!view) co_return noReview();
  report.insert(QStringLiteral("wheel_steps"), view->store().index() - indexBefore);

  // Two hundred decisions at ten a second, a new group whenever one ends.
  view->store().setLightMode(false);
  PaintCounter counter;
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
    const bool ended = store.phase() == ReviewPhase::summary ||
                       (store.current() && store.index() + 1 == static_cast<int>(store.items().size()) &&
                        store.deck().decision(store.current()->stackId));
    if (ended) view->store().buildDeck();
    press(window, i % 3 == 0 ? Qt::Key_Delete : Qt::Key_Space, Qt::NoModifier, i % 3 == 0 ? QString() : QStringLiteral(" "));
    peakFrameCost = std::max(peakFrameCost, ReviewImageMemory::frameCost());
    co_await clock.sleep(100ms);
  }
  const double seconds = elapsed.elapsed() / 1000.0;
  QJsonObject decisions = recorder.stopAndSummarize();
  if (!view) co_return noReview();
  view->stage()->removeEventFilter(&counter);
  decisions.insert(QStringLiteral("stage_paints_per_second"), FrameIntervalRecorder::twoDecimals(counter.paints / seconds));
  decisions.insert(QStringLiteral("seconds"), FrameIntervalRecorder::twoDecimals(seconds));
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
  if (unmountVolume && view->summary() && view->summary()->confirmButton()) {
    // Confirmed: the six go to the Trash and a new group comes.
    const QDir trash(QDir::homePath() + QStringLiteral("/.local/share/Trash/files"));
    const qsizetype trashedBefore = trash.entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    view->summary()->confirmButton()->click();
    co_await clock.sleep(300ms);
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
    co_await clock.sleep(2000ms);
    report.insert(QStringLiteral("trashed_files"),
                  static_cast<int>(trash.entryList(QDir::Files | QDir::NoDotAndDotDot).size() - trashedBefore));
    snap(QStringLiteral("review_07e_next_group.png"));
  } else if (view) {
    view->store().resetAfterSummary();
  }

  if (unmountVolume) {
    // A group with photos on the second volume, then the volume goes away under it.
    for (int i = 0; i < 60 && view; ++i) {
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
    const int status = QProcess::execute(QStringLiteral("umount"), {QString::fromLatin1(kQAVolume)});
    report.insert(QStringLiteral("umount_status"), status);
    for (int i = 0; i < 50 && view && view->store().notice().isEmpty(); ++i) co_await clock.sleep(100ms);
    if (!view) co_return noReview();
    report.insert(QStringLiteral("unmount_notice"), view->store().notice());
    snap(QStringLiteral("review_09_unmounted.png"));
  }
  if (modal) modal->show();
  co_return report;
}
