/*
 * Checks the first-start sequence at three moments, each with its own entry point that the caller
 * must time: while the guide is up, after it is gone, and while a tour overlay shows. File-local
 * helpers find the prompt or folder panel by searching the application's top-level widgets, since
 * these are windows of their own. Findings go into JSON objects and snapshots. If an expected
 * window is missing, the two coroutines return early with the keys filled so far.
 */
#include "FirstStartQAProbe.h"

#include "NativeLiveQAProbe.h"
#include "NativeRootView.h"
#include "NativeTabTour.h"

#include "core/Clock.h"
#include "core/PollUntil.h"
#include "onboarding/NativeTabTourOverlay.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"
#include "photolibrary/PhotoAccessPrompt.h"
#include "photolibrary/SystemPhotoLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

QString snapshotPath(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// The screen as the user sees it: every window on it, stacked.
void captureScreen(const QString& path) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}

QWidget* contentOf(QWidget* window) {
  // The root view is searched for below the central widget where there is one, otherwise below the
  // window itself.
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
  return window;
}

PhotoAccessPrompt* visiblePrompt() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* prompt = qobject_cast<PhotoAccessPrompt*>(w); prompt && prompt->isVisible()) return prompt;
  }
  return nullptr;
}

bool accessRequestWaits() {
  // The asking state belongs to the local implementation, so a library of another type is reported
  // as not waiting.
  auto* library = dynamic_cast<LocalSystemPhotoLibrary*>(&SystemPhotoLibrary::shared());
  return library && library->isAsking();
}

// A press and release at a point of the window, delivered to whatever lies there as a real
// click is.
void clickWindowAt(QWidget* window, QPoint at) {
  // Sending the events to the native window rather than to a widget leaves it to Qt to find the
  // widget under the point. A window without a handle gets no click at all.
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  const QPointF global = window->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  // The release names the left button as its cause but no button as still held, unlike the press,
  // which has the left button in both places.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
}

QFileDialog* visibleFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

}  // namespace

QJsonObject FirstStartQAProbe::guideAlone(QWidget* guideWindow, const QString& outDir) {
  QJsonArray others;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // What remains after the hidden widgets, the guide and main windows are passed over is a
    // window that competes with the guide. Popups and tooltips are left out as well, being
    // transient.
    if (!w->isVisible() || w == guideWindow || qobject_cast<QMainWindow*>(w)) continue;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    others.append(QStringLiteral("%1 “%2”").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle()));
  }
  captureScreen(snapshotPath(outDir, QStringLiteral("onboarding_screen.png")));
  QJsonObject result;
  result.insert(QStringLiteral("other_windows"), others);
  result.insert(QStringLiteral("access_request_waits"), accessRequestWaits());
  return result;
}

QCoro::Task<QJsonObject> FirstStartQAProbe::afterGuide(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject result;
  const auto alive = [&] { return !window.isNull(); };
  QPointer<PhotoAccessPrompt> prompt;
  const auto promptShown = [&] {
    // The search result is kept in the outer QPointer, so the poll's last look also delivers the
    // prompt, and its destruction later shows as null.
    prompt = visiblePrompt();
    return !prompt.isNull();
  };
  co_await pollUntil(clock, {.interval = 50ms, .within = 3s}, alive, promptShown);
  result.insert(QStringLiteral("prompt_shown"), !prompt.isNull());
  if (!window || !prompt) co_return result;
  // Both parts must hold: window modality blocks just the prompt's own parent windows, so it means
  // something here if the parent chain ends at this main window.
  result.insert(QStringLiteral("prompt_modal_to_main_window"),
                prompt->windowModality() == Qt::WindowModal && prompt->parentWidget() &&
                    prompt->parentWidget()->window() == window.data());
  // Past the moment the tour would have started after the guide.
  co_await clock.sleep(std::chrono::milliseconds(NativeRootView::kTourAfterOnboardingMs + 900));
  if (!window || !prompt) co_return result;
  QPointer<NativeRootView> root = NativeLiveQAProbe::findFirstView<NativeRootView>(contentOf(window));
  result.insert(QStringLiteral("tour_under_prompt"), root && root->tourOverlay() != nullptr);
  captureScreen(snapshotPath(outDir, QStringLiteral("first_start_access_prompt.png")));
  prompt->allowAllButton()->click();  // as the later rounds need it
  const auto tourShown = [&] { return root && root->tourOverlay() != nullptr; };
  // A tour that does not come within 4 s is no error here; the key below is then false.
  co_await pollUntil(clock, {.interval = 50ms, .within = 4s}, alive, tourShown);
  result.insert(QStringLiteral("tour_after_prompt"), root && root->tourOverlay() != nullptr);
  co_return result;
}

QCoro::Task<QJsonObject> FirstStartQAProbe::tourClick(QWidget* target, QString outDir) {
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject result;
  QPointer<NativeRootView> root = NativeLiveQAProbe::findFirstView<NativeRootView>(contentOf(window));
  if (!root || !root->tourOverlay()) co_return result;
  const int before = root->tour().activeStep();
  NativeTabTourOverlay* overlay = root->tourOverlay();
  // The spotlight's centre is mapped from the overlay to the window, because the click helper
  // takes window coordinates.
  const QPoint at = overlay->mapTo(window.data(), overlay->currentLayout().spotlight.center().toPoint());
  clickWindowAt(window, at);
  co_await clock.sleep(900ms);  // long enough for a folder panel to come up
  if (!window || !root) co_return result;
  // True for exactly one step forward: from step 1, reaching 2 counts, while staying at 1 or
  // jumping to 3 does not.
  result.insert(QStringLiteral("stepped"), root->tour().activeStep() == before + 1);
  QFileDialog* panel = visibleFileDialog();
  // An open folder dialog means the click got through to the button under the overlay. It is
  // dismissed after the snapshot so that it does not stay up for whatever follows.
  result.insert(QStringLiteral("reached_beneath"), panel != nullptr);
  NativeLiveQAProbe::captureWindowSnapshot(window, snapshotPath(outDir, QStringLiteral("tour_gallery_click.png")));
  if (panel) panel->reject();
  co_return result;
}
