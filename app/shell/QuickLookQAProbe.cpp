/*
 * Drives quick look through a scripted round in the live window, gathers figures in a JSON report
 * and writes snapshots to outDir. run() goes in stages over the page's store and presenter: a
 * photo opened by Space, a timed run of steps, then a video and a live photo if the loaded stacks
 * hold them. Each wait hands control back to the event loop, so the page can go meanwhile; root is
 * a QPointer that turns null with it, and an early end returns the report as far as it got.
 */
#include "QuickLookQAProbe.h"

#include "FrameIntervalRecorder.h"
#include "NativeLiveQAProbe.h"
#include "NativePresenter.h"
#include "NativeQuickLook.h"
#include "NativeQuickLookHost.h"
#include "NativeRootView.h"

#include "core/Clock.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeQuickLookOverlay.h"
#include "gallery/NativeQuickLookVisibility.h"
#include "gallery/NativeVideoQuickLookPlayer.h"
#include "gallery/QuickLookVideoPlayerHolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {
QString path(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// Null when no host is up or when its view is of another kind, so the result has to be tested.
NativeQuickLookOverlay* overlayOf(NativePresenter& presenter) {
  NativeQuickLookHost* host = presenter.quickLook().overlay();
  return host ? qobject_cast<NativeQuickLookOverlay*>(host->view()) : nullptr;
}

// With video set, finds the first stack whose display photo is a video; otherwise the first still
// that has a live photo. It returns a copy, which stays valid if the store changes its stacks
// during a later wait.
std::optional<GalleryStack> firstStack(const NativeGalleryStore& store, bool video) {
  for (const GalleryStack& s : store.stacks())
    if (video ? s.displayPhoto.isVideo() : (!s.displayPhoto.isVideo() && s.hasLivePhoto())) return s;
  return std::nullopt;
}

// Sent straight to the focused widget, or to the window when nothing has the focus, without
// passing through the window system. Only the press is sent, no release.
void pressSpace(QWidget* window) {
  QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(receiver, &press);
}

QJsonObject noGallery() { return {{QStringLiteral("error"), QStringLiteral("no photo library page")}}; }
}  // namespace

QCoro::Task<QJsonObject> QuickLookQAProbe::run(QWidget* window, QString outDir) {
  QPointer<NativeRootView> root = NativeLiveQAProbe::findFirstView<NativeRootView>(window);
  if (!root) co_return noGallery();
  Clock& clock = Clock::system();
  QJsonObject report;
  NativeGalleryStore& store = root->gallery();
  NativePresenter& presenter = root->presenter();
  if (store.stacks().empty()) co_return noGallery();

  // Space from the grid, as a user opens it; the window may not be active under a bare X
  // server, in which case the grid's monitor stands aside and the presenter is asked.
  store.setSelection({store.stacks().front().stackId});
  window->activateWindow();
  co_await clock.sleep(300ms);
  if (!root) co_return report;
  const QWidget* focus = QApplication::focusWidget();
  report.insert(QStringLiteral("space_context"),
                QJsonObject{{QStringLiteral("app_active"), QGuiApplication::applicationState() == Qt::ApplicationActive},
                            {QStringLiteral("window_active"), QApplication::activeWindow() == window},
                            {QStringLiteral("focus"), focus ? QString::fromLatin1(focus->metaObject()->className()) : QString()}});
  pressSpace(window);
  co_await clock.sleep(300ms);
  if (!root) co_return report;
  // Recorded before the fallback, so false means that Space did not open quick look and the
  // presenter was asked instead.
  report.insert(QStringLiteral("space_opened"), NativeQuickLookVisibility::isPresented);
  if (!NativeQuickLookVisibility::isPresented) presenter.presentQuickLook(store.stacks().front());
  co_await clock.sleep(900ms);
  if (!root) co_return report;
  NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, QStringLiteral("quicklook_01_photo.png")));

  // A hundred steps, one per frame slot, recorded like the other smoothness figures.
  if (NativeQuickLookOverlay* overlay = overlayOf(presenter)) {
    FrameIntervalRecorder recorder(overlay);
    recorder.start();
    // A hundred waits of 16 ms make the run last at least 1.6 s.
    for (int i = 0; i < 100 && root; ++i) {
      presenter.quickLook().move(1);
      co_await clock.sleep(16ms);
    }
    report.insert(QStringLiteral("stepping"), recorder.stopAndSummarize());
  }
  co_await clock.sleep(600ms);
  if (!root) co_return report;
  NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, QStringLiteral("quicklook_02_stepped.png")));
  presenter.quickLook().dismiss();
  co_await clock.sleep(300ms);

  if (const auto video = firstStack(store, true); video && root) {
    // Its first frame from opening, then playback from the play control.
    const auto msSince = [](std::chrono::steady_clock::time_point t) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    const auto opened = std::chrono::steady_clock::now();
    presenter.presentQuickLook(*video);
    // Looked up anew on each call, because the overlay can close between waits; null then ends the
    // polling loops.
    const auto holder = [&]() -> QuickLookVideoPlayerHolder* {
      NativeQuickLookOverlay* overlay = root ? overlayOf(presenter) : nullptr;
      return overlay ? &overlay->video().holder() : nullptr;
    };
    // Polls for about 3 s at most (300 × 10 ms), and also stops when the overlay goes. The time is
    // reported in either case, so a figure of 3000 or more can mean that no frame came.
    for (int i = 0; i < 300 && holder() && holder()->frame().isNull(); ++i) co_await clock.sleep(10ms);
    report.insert(QStringLiteral("video_first_frame_ms"), msSince(opened));
    co_await clock.sleep(300ms);
    if (NativeQuickLookOverlay* overlay = root ? overlayOf(presenter) : nullptr) {
      const auto t0 = std::chrono::steady_clock::now();
      overlay->video().playButton().click();
      // Playing alone is not enough: the position must have left 0, which shows that playback
      // really advances. The same limit of 300 polls applies.
      for (int i = 0; i < 300 && holder() && !(holder()->isPlaying() && holder()->position() > 0); ++i)
        co_await clock.sleep(10ms);
      report.insert(QStringLiteral("video_playback_start_ms"), msSince(t0));
      co_await clock.sleep(900ms);
      if (!root) co_return report;
      NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, QStringLiteral("quicklook_03_video.png")));
    }
    presenter.quickLook().dismiss();
    co_await clock.sleep(300ms);
    // Renamed away: the next look shows the notice with the path; then it goes back.
    const QString file = video->filePath();
    // This renames the user-visible file itself; if that fails, the offline part is skipped.
    if (root && QFile::rename(file, file + QStringLiteral(".away"))) {
      presenter.presentQuickLook(*video);
      co_await clock.sleep(600ms);
      if (root) NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, QStringLiteral("quicklook_04_video_offline.png")));
      // Does not depend on root, so the file gets its name back even if the page went during the
      // wait.
      QFile::rename(file + QStringLiteral(".away"), file);
      if (root) presenter.quickLook().dismiss();
      co_await clock.sleep(300ms);
    }
  }

  if (const auto live = firstStack(store, false); live && root) {
    presenter.presentQuickLook(*live);
    co_await clock.sleep(500ms);
    if (NativeQuickLookOverlay* overlay = root ? overlayOf(presenter) : nullptr) {
      overlay->liveToggle().click();
      // Leaves the motion time to get under way before the snapshot.
      co_await clock.sleep(1200ms);
      if (root) NativeLiveQAProbe::captureWindowSnapshot(window, path(outDir, QStringLiteral("quicklook_05_live.png")));
    }
    if (root) presenter.quickLook().dismiss();
    co_await clock.sleep(300ms);
  }
  co_return report;
}
