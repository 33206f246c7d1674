/*
 * Feeds made-up scroll events and key presses to the review page's input handlers and checks what
 * they do to the store: its index, decisions, hint and phase. Both handlers act on one shared
 * store, and each test starts at index 2 of ten stacks, so a step either way shows. Gestures end
 * on the test clock, so a test has to advance it before the handler forgets the last swipe.
 */
#include "review/ReviewInputMonitor.h"
#include "review/ReviewScrollInput.h"

#include "ReviewStoreFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace std::chrono_literals;
using Phase = ReviewScrollEvent::PhaseFlag;

namespace {
ReviewScrollEvent trackpad(qreal dx, qreal dy, ReviewScrollEvent::Phases phase = Phase::changed) {
  ReviewScrollEvent e;
  e.dx = dx;
  e.dy = dy;
  e.phase = phase;
  return e;
}
// Leaves the phase at its default, which is what sets a wheel event apart from a trackpad one
// here.
ReviewScrollEvent wheel(qreal dx, qreal dy) {
  ReviewScrollEvent e;
  e.dx = dx;
  e.dy = dy;
  return e;
}
}  // namespace

class ReviewInputTest : public ReviewStoreFixture {
 protected:
  void SetUp() override {
    servePool(10);
    showPage();
    store.jump(2);
  }
  ReviewScrollInput scroll{store, clock};
  // Declared before monitor, which takes its address, so the page is built first and destroyed
  // last.
  QWidget page;
  ReviewInputMonitor monitor{store, &page, clock};
};

TEST_F(ReviewInputTest, ASidewaysSwipeStepsOncePerGesture) {
  scroll.handle(trackpad(2, 0, Phase::began));
  scroll.handle(trackpad(2, 0));
  EXPECT_EQ(scroll.axis(), ReviewScrollAxis::undecided);
  // Travel adds up over the gesture: 2 + 2 = 4 left the axis open, and 6 binds it and steps at
  // once.
  scroll.handle(trackpad(2, 0));
  EXPECT_EQ(scroll.axis(), ReviewScrollAxis::horizontal);
  EXPECT_EQ(store.index(), 1);  // positive travel steps back
  // Eighty points the other way in the same gesture must not step back to index 2.
  for (int i = 0; i < 10; ++i) scroll.handle(trackpad(-8, 0));
  scroll.handle(trackpad(0, 0, Phase::ended));
  EXPECT_EQ(store.index(), 1);
  clock.advance(180ms);
  EXPECT_FALSE(scroll.didStep());
}

TEST_F(ReviewInputTest, AClassicWheelStepsAfterSixPointsAndPausesBetweenGestures) {
  scroll.handle(wheel(5.5, 0));
  EXPECT_EQ(scroll.axis(), ReviewScrollAxis::horizontal);
  EXPECT_EQ(store.index(), 2);
  clock.advance(100ms);
  // After only 100 ms the travel still counts: 5.5 + 1 = 6.5 passes six and steps. The 500 ms
  // pause below is long enough to start a new gesture.
  scroll.handle(wheel(1, 0));
  EXPECT_EQ(store.index(), 1);
  clock.advance(500ms);
  scroll.handle(wheel(-7, 0));
  EXPECT_EQ(store.index(), 2);
  clock.advance(100ms);
  scroll.handle(wheel(-7, 0));
  EXPECT_EQ(store.index(), 2);  // the same gesture until its reset ran
}

TEST_F(ReviewInputTest, AnUpwardSwipeHintsThenCutsOnceAndADownwardOneThatStopsShortDecidesNothing) {
  // Taken before the swipe, so the checks follow this stack whichever one is current after the
  // cut.
  const QString front = store.current()->stackId;
  scroll.handle(trackpad(0, 5, Phase::began));
  scroll.handle(trackpad(0, 5));
  EXPECT_EQ(scroll.axis(), ReviewScrollAxis::undecided);
  scroll.handle(trackpad(0, 5));
  EXPECT_EQ(scroll.axis(), ReviewScrollAxis::vertical);
  EXPECT_EQ(store.verticalAccumulator(), 15);
  EXPECT_EQ(store.verticalHint(), std::optional(ReviewDecision::remove));
  scroll.handle(trackpad(0, 5));
  EXPECT_EQ(store.deck().decision(front), std::nullopt);
  scroll.handle(trackpad(0, 5));  // 25 > 24
  EXPECT_EQ(store.deck().decision(front), std::optional(ReviewDecision::remove));
  // Another 50 points in the same gesture add no second decision.
  for (int i = 0; i < 10; ++i) scroll.handle(trackpad(0, 5));
  EXPECT_EQ(store.deck().decisions().size(), 1);
  clock.advance(180ms);
  EXPECT_FALSE(scroll.didTrigger());

  // Natural scrolling inverts dy: fingers down mean keep.
  ReviewScrollEvent down = trackpad(0, 20, Phase::began);
  // The same positive dy that hinted remove above now hints keep. Its 20 points bind the axis but
  // stay short of the 24 that the upward swipe had to pass.
  down.inverted = true;
  scroll.handle(down);
  EXPECT_EQ(store.verticalHint(), std::optional(ReviewDecision::keep));
  ReviewScrollEvent end = trackpad(0, 0, Phase::ended);
  scroll.handle(end);
  // The ended event leaves the hint up; it goes with the reset 180 ms later.
  EXPECT_TRUE(store.verticalHint());
  clock.advance(180ms);
  EXPECT_FALSE(store.verticalHint());
  EXPECT_EQ(store.deck().decisions().size(), 1);
}

TEST_F(ReviewInputTest, TheAxisBindsByTheTable) {
  struct Case {
    qreal dx, dy;
    ReviewScrollAxis axis;
  } cases[] = {{9, 9, ReviewScrollAxis::horizontal},
               {7, 12, ReviewScrollAxis::undecided},
               {7, 18, ReviewScrollAxis::vertical},
               {-4, -4, ReviewScrollAxis::undecided}};
  for (const Case& c : cases) {
    // No ended event or clock step separates the cases, so began itself must drop the travel and
    // axis of the case before.
    scroll.handle(trackpad(0, 0, Phase::began));
    scroll.handle(trackpad(c.dx, c.dy));
    EXPECT_EQ(scroll.axis(), c.axis) << c.dx << "," << c.dy;
  }
}

TEST_F(ReviewInputTest, KeysFollowTheTable) {
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_EQ(store.index(), 3);
  // False means the key was not taken. Shift lets the arrow through, while Control and Alt turn
  // these keys away and the index stays 3.
  EXPECT_FALSE(monitor.handleKey(Qt::Key_Right, Qt::ControlModifier));
  EXPECT_FALSE(monitor.handleKey(Qt::Key_Space, Qt::AltModifier));
  EXPECT_EQ(store.index(), 3);
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Space, Qt::NoModifier));
  EXPECT_EQ(store.index(), 4);
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Delete, Qt::NoModifier));
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_TRUE(store.deck().deleteItems().empty());
  // Down goes from 4 to 9, the last of the ten, and Up returns to 4: five stacks each way.
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Down, Qt::NoModifier));
  EXPECT_EQ(store.index(), 9);
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Up, Qt::NoModifier));
  EXPECT_EQ(store.index(), 4);
  EXPECT_FALSE(monitor.handleKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Return, Qt::NoModifier));

  store.showSummary();
  EXPECT_FALSE(monitor.handleKey(Qt::Key_Right, Qt::NoModifier));
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));  // undo comes first
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  // Escape is taken in the summary, where it leads back to the deck; in the deck itself it was
  // refused above.
  EXPECT_TRUE(monitor.handleKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(store.phase(), ReviewPhase::deck);
}

TEST_F(ReviewInputTest, AHiddenPageTakesNoKeys) {
  monitor.start();
  page.hide();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  const int before = store.index();
  // sendEvent delivers straight to the page even when it is hidden, so an unchanged index shows
  // that the key was ignored and not merely undelivered.
  QApplication::sendEvent(&page, &space);
  EXPECT_EQ(store.index(), before);
}
