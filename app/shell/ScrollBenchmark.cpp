/*
 * Drives one scroll area of a window by code and records how evenly frames arrive meanwhile.
 * measure collects and ranks the visible areas, takes the front one and plays six runs on it; run
 * moves the vertical bar along an eased path while a FrameIntervalRecorder is active. The area can
 * be destroyed whenever a coroutine is suspended, so both hold it through a QPointer, and run
 * tests that pointer before each move. The scroll position found at the start is put back after
 * the last run.
 */
#include "ScrollBenchmark.h"

#include "FrameIntervalRecorder.h"

#include "core/Clock.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Brace lists stay out of coroutines (GCC cannot build them in a coroutine frame).
QJsonObject noContentView() { return {{QStringLiteral("error"), QStringLiteral("no contentView")}}; }
QJsonObject nothingToScroll() {
  return {{QStringLiteral("note"), QStringLiteral("no large scrollable view or empty dataset")}};
}
// The way back takes half the time, so it scrolls twice as fast: over a travel of 2600 that
// averages about 3.7 per millisecond down and 7.4 up.
std::vector<ScrollBenchmark::Phase> downAndBack() { return {{0, 1, 700}, {1, 0, 350}}; }
// Each pass starts where the one before it ended, so their order matters: the view is not moved
// between passes.
std::vector<std::pair<QString, ScrollBenchmark::Phase>> revisitPasses() {
  return {{QStringLiteral("downwardFirstPass"), {0, 1, 700}},
          {QStringLiteral("upwardRevisitPass"), {1, 0, 700}},
          {QStringLiteral("downwardSecondPass"), {0, 1, 700}},
          {QStringLiteral("upwardSecondRevisitPass"), {1, 0, 700}}};
}
QJsonObject measurement(double travel, double docHeight, const QJsonObject& cold, const QJsonObject& warm,
                        const QJsonObject& revisit) {
  return {
      {QStringLiteral("method"), QStringLiteral("synthetic_position_scroll_with_main_run_loop_display_link")},
      {QStringLiteral("metricCaveat"),
       QStringLiteral("Display-link callback intervals on the Qt main thread measure its event-loop scheduling "
                      "latency, not the frames the X11 or Wayland compositor actually presented.")},
      {QStringLiteral("cacheCondition"), QStringLiteral("first and repeated traversal; existing caches retained")},
      {QStringLiteral("scrollTravelPt"), std::round(travel)},
      {QStringLiteral("docHeightPt"), std::round(docHeight)},
      {QStringLiteral("cold"), cold},
      {QStringLiteral("warm"), warm},
      {QStringLiteral("bidirectionalRevisit"), revisit},
  };
}

// Positions of the view, y downwards from the top of the document.
void setPosition(QAbstractScrollArea* view, double y) { view->verticalScrollBar()->setValue(int(std::lround(y))); }

}  // namespace

std::vector<QAbstractScrollArea*> ScrollBenchmark::collectVisibleScrollViews(QWidget* root) {
  std::vector<QAbstractScrollArea*> found;
  // isHidden reports a widget's own hidden state, so the walk has to stop here to leave out what
  // lies below a hidden parent.
  if (!root || root->isHidden()) return found;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(root)) found.push_back(area);
  for (QObject* child : root->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Dialogs and popups can be children of a page too, but they are windows of their own and not
    // part of its content.
    if (!widget || widget->isWindow()) continue;
    const auto nested = collectVisibleScrollViews(widget);
    found.insert(found.end(), nested.begin(), nested.end());
  }
  return found;
}

// Only a QScrollArea can be without its content widget; other areas, such as item views, draw
// their content themselves and count as having a document.
bool ScrollBenchmark::hasDocument(QAbstractScrollArea* view) {
  if (auto* area = qobject_cast<QScrollArea*>(view)) return area->widget() != nullptr;
  return true;
}

ScrollBenchmark::Candidate ScrollBenchmark::describe(QAbstractScrollArea* view) {
  Candidate c;
  c.view = view;
  c.frame = view->size();
  c.viewportHeight = view->viewport()->height();
  if (auto* area = qobject_cast<QScrollArea*>(view)) {
    c.docHeight = area->widget() ? area->widget()->height() : 0;
  } else {
    const QScrollBar* bar = view->verticalScrollBar();
    // The bar's range is what lies beyond one viewport: a range of 0 to 1400 with a viewport of
    // 600 gives a document of 2000. This holds where the bar counts pixels.
    c.docHeight = bar->maximum() - bar->minimum() + c.viewportHeight;
  }
  return c;
}

std::vector<ScrollBenchmark::Candidate> ScrollBenchmark::orderCandidates(std::vector<Candidate> candidates) {
  std::erase_if(candidates, [](const Candidate& c) { return c.frame.width() <= 420 || c.frame.height() <= 240; });
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // Scrollability outranks size: a scrollable 500 by 300 list comes before a fixed 1600 by 1000
    // canvas.
    if (a.scrollable() != b.scrollable()) return a.scrollable();
    return qint64(a.frame.width()) * a.frame.height() > qint64(b.frame.width()) * b.frame.height();
  });
  return candidates;
}

QJsonObject ScrollBenchmark::fitsOnOneScreen(double docHeight, double viewportHeight) {
  return {{QStringLiteral("note"), QStringLiteral("content fits on single screen")},
          {QStringLiteral("docHeight"), std::round(docHeight)},
          {QStringLiteral("viewportHeight"), std::round(viewportHeight)}};
}

QCoro::Task<QJsonObject> ScrollBenchmark::measure(QWidget* window) {
  if (!window) co_return noContentView();
  std::vector<Candidate> candidates;
  for (QAbstractScrollArea* view : collectVisibleScrollViews(window)) candidates.push_back(describe(view));
  candidates = orderCandidates(std::move(candidates));
  // An area without a document has docHeight 0 and is not scrollable, so finding one in front
  // means that no candidate scrolls.
  if (candidates.empty() || !hasDocument(candidates.front().view)) co_return nothingToScroll();
  const Candidate chosen = candidates.front();
  const double gap = chosen.docHeight - chosen.viewportHeight;
  // The limit matches Candidate::scrollable: with a viewport of 800, a document of 840 stops here
  // and one of 841 is measured.
  if (gap < 0 || gap <= 40) co_return fitsOnOneScreen(chosen.docHeight, chosen.viewportHeight);

  QPointer<QAbstractScrollArea> view(chosen.view);
  const int x0 = view->horizontalScrollBar()->value();
  const int y0 = view->verticalScrollBar()->value();
  const double topY = view->verticalScrollBar()->minimum();
  // Long documents share one distance and so one speed; a document of 1500 in a viewport of 900
  // travels its whole gap of 600.
  const double travel = std::min(gap, 2600.0);
  Clock& clock = Clock::system();

  setPosition(view, topY);
  // Lets the jump to the top settle before recording starts, so that it does not count towards the
  // first run.
  co_await clock.sleep(120ms);
  const QJsonObject cold = co_await run(view, topY, travel, downAndBack());
  co_await clock.sleep(120ms);
  const QJsonObject warm = co_await run(view, topY, travel, downAndBack());
  if (view) setPosition(view, topY);
  co_await clock.sleep(180ms);
  QJsonObject revisit;
  bool first = true;
  for (const auto& pass : revisitPasses()) {
    if (!first) co_await clock.sleep(180ms);
    first = false;
    // Built with the count constructor, since a brace list may not stand in a coroutine here.
    std::vector<Phase> phases(1, pass.second);
    revisit.insert(pass.first, co_await run(view, topY, travel, std::move(phases)));
  }
  // If the view is gone, the summaries gathered so far are dropped as well.
  if (!view) co_return nothingToScroll();
  // The height is read afresh, as content may have changed during scrolling, while travel stays
  // the distance the runs used.
  const QJsonObject result = measurement(travel, describe(view).docHeight, cold, warm, revisit);
  view->horizontalScrollBar()->setValue(x0);
  view->verticalScrollBar()->setValue(y0);
  co_return result;
}

// Position follows elapsed time, not the number of steps, so a late wake-up makes a larger jump
// and does not lengthen the run. In a phase from 1 to 0 over 350 ms, 87.5 ms gives p 0.25, eased
// 0.156, and a place 0.844 of the travel below topY.
QCoro::Task<QJsonObject> ScrollBenchmark::run(QAbstractScrollArea* target, double topY, double travel,
                                              std::vector<Phase> phases) {
  QPointer<QAbstractScrollArea> view(target);
  FrameIntervalRecorder recorder(target);
  recorder.start();
  for (const Phase& phase : phases) {
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      if (!view) co_return recorder.stopAndSummarize();
      const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      // Capped at 1 so that the last move, made before the break, lands exactly on the phase's
      // end.
      const double p = std::min(elapsed / phase.durationMs, 1.0);
      setPosition(view, topY + travel * (phase.from + (phase.to - phase.from) * eased(p)));
      if (p >= 1) break;
      // Hands control back to the event loop, without which the view could not repaint between
      // moves.
      co_await Clock::system().sleep(8ms);
    }
  }
  co_return recorder.stopAndSummarize();
}
