/*
 * Walks the drives page through a real scan and a staged card prompt, saving a snapshot at each
 * stage and putting counts and the scan's message into a JSON object. The view found under the
 * window gives the store, whose state is polled to tell when loading or scanning has begun or
 * ended. Short sleeps after that let animations settle before the picture is taken. The scan part
 * is skipped when no volume is connected, and a view or window found destroyed ends the run with a
 * partial report.
 */
#include "DrivesQAProbe.h"

#include "NativeLiveQAProbe.h"

#include "core/Clock.h"
#include "core/PollUntil.h"
#include "design/DSLayoutStyle.h"
#include "volumes/CardIngestMountPromptBanner.h"
#include "volumes/DriveVolumeCard.h"
#include "volumes/NativeDriveStore.h"
#include "volumes/NativeDriveView.h"

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace std::chrono_literals;

namespace {

QString snapshot(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// A made-up card, so that the prompt can be shown without a card in the machine.
DetectedCameraCard qaCard() {
  DetectedCameraCard card;
  card.name = QStringLiteral("EOS_DIGITAL");
  card.mountPath = QStringLiteral("/media/EOS_DIGITAL");
  card.mediaCountHint = 248;
  card.hasDcim = true;
  card.isCameraCard = true;
  return card;
}

}  // namespace

QCoro::Task<QJsonObject> DrivesQAProbe::run(QWidget* window, QString outDir) {
  QJsonObject result;
  Clock& clock = Clock::system();
  QPointer<QWidget> win(window);
  QPointer<NativeDriveView> view = NativeLiveQAProbe::findFirstView<NativeDriveView>(window);
  if (!view) {
    result.insert(QStringLiteral("error"), QStringLiteral("NativeDriveView not found"));
    co_return result;
  }
  NativeDriveStore& store = view->store();
  const auto alive = [&] { return !view.isNull() && !win.isNull(); };
  // An overview alone is not enough: loading and verifying must be over too, so that the counts
  // and the first picture show a settled page.
  co_await pollUntil(clock, {.interval = 100ms, .within = 30s}, alive,
                     [&] { return store.overview().has_value() && !store.isLoading() && !store.isVerifying(); });
  if (!alive()) co_return result;
  co_await clock.sleep(1200ms);  // the entrance and the ring's ease
  if (!alive()) co_return result;
  result.insert(QStringLiteral("volumes"), static_cast<qint64>(store.volumes().size()));
  result.insert(QStringLiteral("connected"), static_cast<qint64>(store.connectedVolumes().size()));
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("drives_01_page.png")));

  // A scan of the first connected volume, while it runs and once it is done.
  const std::vector<DriveVolume> connected = store.connectedVolumes();
  if (!connected.empty()) {
    store.scan(connected.front());
    // The scanning id marks the scan's whole life: set while it runs, empty once it ends. The
    // start is polled every 20 ms because a small volume may be done quickly; a scan missed
    // between two polls costs the 10 s limit, and the run then carries on.
    co_await pollUntil(clock, {.interval = 20ms, .within = 10s}, alive, [&] { return store.scanningVolumeId().has_value(); });
    co_await clock.sleep(350ms);  // the toast's spring
    if (!alive()) co_return result;
    NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("drives_02_scanning.png")));
    co_await pollUntil(clock, {.interval = 100ms, .within = 120s}, alive, [&] { return !store.scanningVolumeId().has_value(); });
    co_await clock.sleep(900ms);
    if (!alive()) co_return result;
    result.insert(QStringLiteral("scan_message"), store.actionMessage().value_or(QString()));
    NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("drives_03_scanned.png")));
  }

  // Further down: the volumes and the backup gap.
  if (auto* scroll = view->findChild<QScrollArea*>()) {
    // Scrolled to the end for the picture and back to the top afterwards, so the card prompt is
    // later shown over the start of the page.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    co_await clock.sleep(400ms);
    if (!alive()) co_return result;
    NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("drives_04_gap.png")));
    scroll->verticalScrollBar()->setValue(0);
  }

  // The prompt of a camera card just mounted, where the window shows it.
  // Over the window's content, as the shell places it (the snapshot is of that content).
  auto* main = qobject_cast<QMainWindow*>(win.data());
  QWidget* host = main && main->centralWidget() ? main->centralWidget() : win.data();
  // The two callbacks are empty, so the banner's actions start nothing here.
  QPointer<CardIngestMountPromptBanner> prompt = new CardIngestMountPromptBanner(qaCard(), [] {}, [] {}, host);
  const QMargins room = DSLayoutStyle::room(prompt);
  const QSize size = prompt->sizeHint();
  // The margins from room() are added back so that what lies inside them ends 18 px from the
  // host's right edge and 58 px above its bottom. With a 1200 x 800 host, a 360 x 120 hint and
  // margins of 20, x is 1200 - 18 - 360 + 20 = 842 and y is 800 - 58 - 120 + 20 = 642.
  prompt->setGeometry(host->width() - 18 - size.width() + room.right(), host->height() - 58 - size.height() + room.bottom(),
                      size.width(), size.height());
  prompt->show();
  prompt->raise();
  co_await clock.sleep(300ms);
  if (!alive()) co_return result;
  NativeLiveQAProbe::captureWindowSnapshot(win, snapshot(outDir, QStringLiteral("drives_05_card_prompt.png")));
  // The host is the banner's parent and would keep it over the page, so it is deleted here; if it
  // is already gone the QPointer is null and the delete does nothing.
  delete prompt.data();
  co_return result;
}
