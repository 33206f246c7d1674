/*
 * Checks the scroll benchmark from the choice of a scroll area to the reported figures. Ordering
 * is tested on plain values without widgets, collecting on a small widget tree, and measure() on a
 * shown window whose document height each test sets. The result is a JSON object that holds an
 * error, a note on why nothing was measured, or the figures themselves.
 */
#include "shell/ScrollBenchmark.h"

#include "EventLoop.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Candidate = ScrollBenchmark::Candidate;

Candidate candidate(int id, int w, int h, double doc, double vis) {
  // The id travels in the pointer value; ordering never dereferences it.
  return {reinterpret_cast<QAbstractScrollArea*>(quintptr(id)), QSize(w, h), doc, vis};
}

std::vector<int> order(std::vector<Candidate> list) {
  std::vector<int> ids;
  // Reads the id back out of the pointer value, so that results compare as plain numbers.
  for (const auto& c : ScrollBenchmark::orderCandidates(std::move(list))) ids.push_back(int(quintptr(c.view)));
  return ids;
}

// In the third list the areas are 150000, 240000, 129000 and 150000: 2 leads, 1 and 4 tie and keep
// their order, and 3 comes last.
TEST(ScrollBenchmark, CandidatesAreLargeAreasScrollableFirstThenLargerInStableOrder) {
  // Both limits are exclusive: the first falls out at 420 wide, the second at 240 high, and 421 by
  // 241 just passes.
  EXPECT_EQ(order({candidate(1, 420, 500, 5000, 500), candidate(2, 500, 240, 5000, 240), candidate(3, 421, 241, 5000, 241)}),
            std::vector<int>{3});
  // A non-scrollable area never precedes a scrollable one, whatever its size.
  EXPECT_EQ(order({candidate(1, 1200, 900, 900, 900), candidate(2, 500, 300, 1000, 300)}), (std::vector<int>{2, 1}));
  // Larger first among equals in scrollability; equal areas keep their order.
  EXPECT_EQ(order({candidate(1, 500, 300, 2000, 300), candidate(2, 600, 400, 2000, 400), candidate(3, 430, 300, 2000, 300),
                   candidate(4, 500, 300, 2000, 300)}),
            (std::vector<int>{2, 1, 4, 3}));
  // Scrollable means more than 40 taller than the viewport.
  EXPECT_FALSE(candidate(1, 500, 300, 340, 300).scrollable());
  EXPECT_TRUE(candidate(1, 500, 300, 341, 300).scrollable());
}

TEST(ScrollBenchmark, CollectsVisibleScrollAreasInPreOrderSkippingHiddenSubtrees) {
  QWidget root;
  auto* outer = new QScrollArea(&root);
  auto* inner = new QScrollArea;
  outer->setWidget(inner);
  auto* hiddenBox = new QWidget(&root);
  auto* hidden = new QScrollArea(hiddenBox);
  // Only the box is hidden explicitly; the scroll area inside must be skipped because of its
  // parent.
  hiddenBox->hide();
  auto* last = new QScrollArea(&root);
  // Shown last, because Qt shows the children a widget has at that moment, while children added
  // later stay hidden until shown themselves.
  root.show();
  const auto found = ScrollBenchmark::collectVisibleScrollViews(&root);
  EXPECT_EQ(found, (std::vector<QAbstractScrollArea*>{outer, inner, last}));
  EXPECT_EQ(std::count(found.begin(), found.end(), hidden), 0);
}

class ScrollWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without margins the area fills the 800 by 600 window, well above the size limits for a
    // candidate.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    area = new QScrollArea;
    area->setWidget(document = new QWidget);
    layout->addWidget(area);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Makes the document taller than the viewport by extra. The viewport is read at the time of the
  // call, so the window must already have its size.
  void documentHeight(int extra) {
    document->resize(area->viewport()->width(), area->viewport()->height() + extra);
  }
  QJsonObject measure() { return await(ScrollBenchmark::measure(&window)); }

  QWidget window;
  QScrollArea* area = nullptr;
  QWidget* document = nullptr;
};

TEST_F(ScrollWindow, ShapesWithoutMeasuring) {
  EXPECT_EQ(await(ScrollBenchmark::measure(nullptr)), (QJsonObject{{"error", "no contentView"}}));
  area->takeWidget();
  EXPECT_EQ(measure(), (QJsonObject{{"note", "no large scrollable view or empty dataset"}}));
  // The member is reassigned together with the widget, so that documentHeight() resizes the new
  // document.
  area->setWidget(document = new QWidget);
  // An excess of exactly 40 does not count as scrollable yet.
  documentHeight(40);
  const QJsonObject fits = measure();
  EXPECT_EQ(fits["note"].toString(), "content fits on single screen");
  EXPECT_EQ(fits["docHeight"].toDouble() - fits["viewportHeight"].toDouble(), 40);
}

TEST_F(ScrollWindow, MeasuresSixRunsOverAtMost2600AndPutsTheViewBack) {
  documentHeight(5000);
  // A start other than 0 makes the check at the end meaningful: a view left at the top would fail
  // it.
  area->verticalScrollBar()->setValue(333);
  const QJsonObject result = measure();
  EXPECT_EQ(result["method"].toString(), "synthetic_position_scroll_with_main_run_loop_display_link");
  EXPECT_EQ(result["scrollTravelPt"].toDouble(), 2600);
  EXPECT_EQ(result["docHeightPt"].toDouble(), document->height());
  EXPECT_GT(result["cold"].toObject()["callbackIntervals"].toInt(), 10);
  EXPECT_TRUE(result["warm"].isObject());
  // QJsonObject returns its keys sorted, so this is alphabetical order and not the order of the
  // runs. With cold and warm, these four make six.
  EXPECT_EQ(result["bidirectionalRevisit"].toObject().keys(),
            (QStringList{"downwardFirstPass", "downwardSecondPass", "upwardRevisitPass", "upwardSecondRevisitPass"}));
  EXPECT_EQ(area->verticalScrollBar()->value(), 333);
  // Catches a key added or dropped; six of the eight are checked above.
  EXPECT_EQ(result.size(), 8);
}

// Smoothstep, 3t² - 2t³, gives 0.75 - 0.25 = 0.5 at the middle. These values are exact in binary,
// so no tolerance is needed.
TEST(ScrollBenchmarkEasing, SmoothstepEndsExactly) {
  EXPECT_EQ(ScrollBenchmark::eased(0), 0);
  EXPECT_EQ(ScrollBenchmark::eased(0.5), 0.5);
  EXPECT_EQ(ScrollBenchmark::eased(1), 1);
}

}  // namespace
