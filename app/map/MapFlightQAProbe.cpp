/*
 * Drives the fly-in through its real button and phases and gathers what it sees into a JSON
 * report. One coroutine clicks, then polls the intro's phase with short sleeps, so the event loop
 * keeps running and the animation advances between polls. An event filter on the composition view
 * counts paints while a play runs, and the second play is pinned at chosen moments with holdAt for
 * the pictures. The plays run strictly in turn, as each click relies on the flight before it
 * having left the flying phase.
 */
#include "MapFlightQAProbe.h"

#include "MapFlightCompositionView.h"
#include "MapFlightSnapshotService.h"
#include "MapFlightTimeline.h"
#include "MapGlobeIntro.h"
#include "MapGlobeOverlay.h"
#include "NativeMapCanvas.h"
#include "NativePhotoMapView.h"

#include "core/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Counts the composition's frames and the longest gap between two of them.
class FrameCounter : public QObject {
 public:
  // Paint events seen on the watched view, counted while the filter is installed.
  int frames = 0;
  // Stays 0 until a second paint arrives, since one paint alone has no gap to measure.
  qint64 longestGapMs = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // restart() returns the time since the last paint and begins the next measurement in the
      // same call; the first paint only starts the clock.
      if (clock_.isValid()) longestGapMs = std::max(longestGapMs, clock_.restart());
      else clock_.start();
      ++frames;
    }
    // The base filter returns false, so the paint still reaches the view and counting doesn't
    // alter the picture.
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer clock_;
};

// Finds the button by its exact accessible name, so that text has to change here whenever it
// changes on the button.
QToolButton* globeButton(QWidget* page) {
  for (QToolButton* button : page->findChildren<QToolButton*>()) {
    if (button->accessibleName() == QStringLiteral("从地球重新开场")) return button;
  }
  return nullptr;
}

}  // namespace

// The window and page can go away while a sleep lets the event loop run. QPointers then read null,
// and the run ends early with the keys gathered so far and no "error" entry.
QCoro::Task<QJsonObject> MapFlightQAProbe::run(QPointer<QWidget> window, QString outDir) {
  QJsonObject report;
  Clock& clock = Clock::system();
  QPointer<NativePhotoMapView> page = window ? window->findChild<NativePhotoMapView*>() : nullptr;
  QPointer<MapGlobeIntro> intro = page ? page->findChild<MapGlobeIntro*>() : nullptr;
  QToolButton* button = page ? globeButton(page) : nullptr;
  if (!page || !intro || !button) {
    report.insert(QStringLiteral("error"), QStringLiteral("no map page with a globe button"));
    co_return report;
  }
  // 1. The first play from the button, as a user starts it, frames counted.
  button->click();
  co_await clock.sleep(100ms);
  if (!window || !page || !intro || !intro->overlay()) co_return report;
  report.insert(QStringLiteral("country"), intro->overlay()->composition().countryName());
  report.insert(QStringLiteral("label"), intro->overlay()->targetLabel()->text());
  FrameCounter counter;
  MapFlightCompositionView* composition = &intro->overlay()->composition();
  // Waits are bounded by their poll count: 40 polls of 25 ms give the flight about one second to
  // begin, then the run moves on regardless.
  for (int i = 0; i < 40 && intro && intro->phase() != MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  composition->installEventFilter(&counter);
  QElapsedTimer flight;
  flight.start();
  for (int i = 0; i < 200 && intro && intro->phase() == MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  if (!window || !page || !intro) co_return report;
  composition->removeEventFilter(&counter);
  const double seconds = flight.elapsed() / 1000.0;
  report.insert(QStringLiteral("flight_seconds"), seconds);
  // Average over the whole flight: 150 paints in 2.5 s report 60. A zero duration reports 0
  // instead of dividing.
  report.insert(QStringLiteral("flight_fps"), seconds > 0 ? counter.frames / seconds : 0);
  report.insert(QStringLiteral("flight_longest_gap_ms"), counter.longestGapMs);
  report.insert(QStringLiteral("hidden_after_flight"), intro->overlay()->isHidden());

  // 2. A replay once the stills are ready: the window at four moments of the flight.
  for (int i = 0; i < 60 && intro && intro->stills().isPreparing(); ++i) co_await clock.sleep(100ms);
  if (!window || !page || !intro) co_return report;
  report.insert(QStringLiteral("stills"), int(intro->stills().stills().size()));
  button->click();
  for (int i = 0; i < 40 && intro && intro->phase() != MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  if (!window || !page || !intro) co_return report;
  for (const auto& [t, name] : {std::pair{0.0, "000"}, {0.3, "030"}, {0.6, "060"}, {1.0, "100"}}) {
    // The fractions scale the full duration, so 0.3 holds the view at three tenths of the flight
    // however long that is.
    composition->holdAt(t * MapFlightTimeline::kDuration);
    // Gives the held moment time to be painted before the grab.
    co_await clock.sleep(120ms);
    if (!window || !page || !intro) co_return report;
    // The end shows the map the flight arrives at: the map under the held picture flies on, and
    // is looked at once it is there and drawn, as it is when a flight ends.
    for (int i = 0; t == 1.0 && i < 160 && page && page->canvas().mapView().isAnimating(); ++i) co_await clock.sleep(25ms);
    if (t == 1.0) co_await clock.sleep(400ms);
    if (!window || !page || !intro) co_return report;
    window->grab().save(QDir(outDir).filePath(QStringLiteral("map_flight_t%1.png").arg(QLatin1String(name))));
  }
  // Hands the flight back to the clock so it can end by itself; the next click waits for that, for
  // up to about five seconds.
  composition->holdAt(std::nullopt);
  for (int i = 0; i < 200 && intro && intro->phase() == MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  if (!window || !page || !intro) co_return report;

  // 3. A third play with every still in memory: its frames counted again.
  FrameCounter again;
  button->click();
  for (int i = 0; i < 40 && intro && intro->phase() != MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  if (!window || !page || !intro) co_return report;
  composition->installEventFilter(&again);
  flight.restart();
  for (int i = 0; i < 200 && intro && intro->phase() == MapGlobePhase::flying; ++i) co_await clock.sleep(25ms);
  if (!window || !page || !intro) co_return report;
  composition->removeEventFilter(&again);
  const double replay = flight.elapsed() / 1000.0;
  report.insert(QStringLiteral("replay_fps"), replay > 0 ? again.frames / replay : 0);
  report.insert(QStringLiteral("replay_longest_gap_ms"), again.longestGapMs);

  // 4. "跳过" ends a fourth play at once.
  button->click();
  co_await clock.sleep(300ms);
  if (!window || !page || !intro) co_return report;
  intro->overlay()->skipButton()->click();
  co_await clock.sleep(50ms);
  if (!window || !page || !intro) co_return report;
  // True only when the overlay is hidden and the phase has returned to hidden too.
  report.insert(QStringLiteral("skip_hides"), intro->overlay()->isHidden() && intro->phase() == MapGlobePhase::hidden);
  co_return report;
}
