/*
 * Tests the gallery's filter bar: the strip of filter chips, the tools beside it, the summary row
 * that a search swaps in and the status row of an AI run. Tables of pure rules come first; after
 * them real widgets get synthetic mouse and wheel events, and clicks are checked by what they
 * change in the store, store changes by what the bar shows. Hover swelling is tested as target
 * values by distance and as springs that move towards them. The motion tests change the shared
 * reduce-motion setting and remove it again, because later tests read the same setting.
 */
#include "gallery/GalleryChipStrip.h"
#include "gallery/GalleryHoverMagnification.h"
#include "gallery/GalleryHoverMagnificationEffect.h"
#include "gallery/NativeGalleryFilterBar.h"

#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSInlineAIStatusPill.h"
#include "design/DSPillButton.h"

#include "GalleryPageFixture.h"
#include "SteppedAnimationTime.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

namespace {

// The size depends only on the distance to the hovered item. The first two figures are scale and
// lift, which the spring tests below read back; a default value means at rest.
TEST(GalleryHoverMagnificationTest, ChipsSwellTwoNeighboursDeepAndToolsOne) {
  using M = GalleryHoverMagnification;
  EXPECT_EQ(M::chip(std::nullopt, 3), M{});
  const struct {
    int distance;
    M chip, tool;
  } cases[] = {
      {0, {1.125, -1.8, 4}, {1.095, -1.5, 3}},
      {1, {1.055, -0.7, 2}, {1.038, -0.5, 0}},
      {2, {1.018, 0, 0}, {}},
      {3, {}, {}},
  };
  for (const auto& c : cases) {
    // Chips swell alike on both sides: with chip 5 hovered, chips 4 and 6 both get the values for
    // distance 1.
    EXPECT_EQ(M::chip(5, 5 + c.distance), c.chip) << c.distance;
    EXPECT_EQ(M::chip(5, 5 - c.distance), c.chip) << c.distance;
    EXPECT_EQ(M::tool(1, 1 + c.distance), c.tool) << c.distance;
  }
  EXPECT_EQ(M::tool(std::nullopt, 0), M{});
}

TEST(NativeGalleryFilterBarTextsTest, ToolTitlesFollowTheSwitches) {
  // The thousands separator follows the default locale, so it is fixed here to get "1,234" on any
  // machine. It stays set for later tests in the same process.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The count of hidden items is added only while the mode is on and the count is above 0.
  EXPECT_EQ(NativeGalleryFilterBar::photographyTitle(true, 1234), "摄影模式  -1,234");
  EXPECT_EQ(NativeGalleryFilterBar::photographyTitle(true, 0), "摄影模式");
  EXPECT_EQ(NativeGalleryFilterBar::photographyTitle(false, 80), "摄影模式");
  // The percentage is cut, not rounded: 0.456 gives 45. It is also held within 0 to 100, and NaN
  // has to be caught before the conversion, since turning it into an integer is undefined.
  EXPECT_EQ(NativeGalleryFilterBar::aiTitle(true, 0.456), "45%");
  EXPECT_EQ(NativeGalleryFilterBar::aiTitle(true, 1.7), "100%");
  EXPECT_EQ(NativeGalleryFilterBar::aiTitle(true, std::nan("")), "0%");
  EXPECT_EQ(NativeGalleryFilterBar::aiTitle(false, 0.4), "AI 识别未分类");
  // The tool can be pressed only when no run goes and at least one item is unclassified.
  EXPECT_FALSE(NativeGalleryFilterBar::aiEnabled(true, 10));
  EXPECT_FALSE(NativeGalleryFilterBar::aiEnabled(false, 0));
  EXPECT_TRUE(NativeGalleryFilterBar::aiEnabled(false, 3));
}

class NativeGalleryFilterBarTest : public GalleryPageFixture {
 protected:
  // The bar is shown so that its layout places the chips; click() relies on their rectangles. A
  // second call replaces the bar and leaves earlier references dangling.
  NativeGalleryFilterBar& makeBar() {
    bar = std::make_unique<NativeGalleryFilterBar>(openStore(6, 1254));
    bar->resize(1100, 120);
    bar->show();
    return *bar;
  }
  // Aims at the chip's current rectangle, so it stays right after the chips change. The strip acts
  // on the release, and no press is sent. sendEvent() delivers at once, so the store can be
  // checked on the next line.
  void click(GalleryChipStrip& strip, int index) {
    const QPointF at = strip.chipRects()[size_t(index)].center();
    QMouseEvent move(QEvent::MouseMove, at, strip.mapToGlobal(at), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(&strip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at, strip.mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(&strip, &release);
  }
  // As a member of the derived class it is destroyed before the members of the base fixture.
  std::unique_ptr<NativeGalleryFilterBar> bar;
};

TEST_F(NativeGalleryFilterBarTest, ChipsChooseTheirFilterAndTheSelectedChipDoesNothing) {
  NativeGalleryFilterBar& b = makeBar();
  GalleryChipStrip& strip = b.chipStrip();
  // The chip for all devices comes first, followed by two cameras.
  ASSERT_EQ(strip.chips().size(), 3u);
  EXPECT_EQ(strip.chips()[0].label, "全部设备");
  EXPECT_TRUE(strip.chips()[0].selected);
  EXPECT_EQ(strip.toolTipFor(0), "当前筛选：全部设备");
  EXPECT_EQ(strip.toolTipFor(1), "筛选 Canon EOS R5");

  const int before = fake.count("GET", "api/gallery");
  click(strip, 0);
  // Gives a wrongly queued reload the chance to reach the fake service before the requests are
  // counted again.
  QCoreApplication::processEvents();
  EXPECT_EQ(fake.count("GET", "api/gallery"), before);

  click(strip, 1);
  EXPECT_EQ(store->cameraFilter(), "Canon EOS R5");
  // The store takes the filter at once, but the chips are checked after the reload has settled.
  settle();
  EXPECT_TRUE(strip.chips()[1].selected);
  click(strip, 0);  // the all-items chip removes the filter again
  EXPECT_EQ(store->cameraFilter(), "ALL");

  // The same strip now offers years instead of cameras, so the reference stays good while its
  // chips are new.
  store->setFilterMode(GalleryFilterMode::timeline);
  settle();
  ASSERT_EQ(strip.chips().size(), 3u);
  EXPECT_EQ(strip.chips()[0].label, "全部时间");
  click(strip, 2);
  EXPECT_EQ(store->yearFilter(), "2023");
}

TEST_F(NativeGalleryFilterBarTest, LeavingAChipForItsNeighbourKeepsTheNeighbourHovered) {
  NativeGalleryFilterBar& b = makeBar();
  GalleryChipStrip& strip = b.chipStrip();
  const auto rects = strip.chipRects();
  // Passes over chip 0 to chip 1, so the index checked below must come from the later move.
  for (int i : {0, 1}) {
    const QPointF at = rects[size_t(i)].center();
    QMouseEvent move(QEvent::MouseMove, at, strip.mapToGlobal(at), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(&strip, &move);
  }
  // The gap between the chips: still the last one.
  const QPointF gap(rects[1].right() + 3, rects[1].center().y());
  QMouseEvent move(QEvent::MouseMove, gap, strip.mapToGlobal(gap), Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(&strip, &move);
  EXPECT_EQ(strip.hoveredIndex(), 1);
  // Only leaving the whole strip clears the hover; the gap between two chips does not, which keeps
  // the swelling from flickering on the way across.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&strip, &leave);
  EXPECT_EQ(strip.hoveredIndex(), std::nullopt);
}

// Twenty cameras in a narrow window: the row scrolls with a mouse's wheel, shows by its faded
// ends that it goes on, and keeps the chosen camera in view.
TEST(GalleryChipStripTest, ARowWiderThanTheWindowScrollsAndShowsItGoesOn) {
  QScrollArea area;
  // With its policy off the scroll bar is not drawn, but it still holds the range and the position
  // that the checks below read.
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setFixedSize(400, 40);
  auto* strip = new GalleryChipStrip;
  // The scroll area takes ownership of the strip, so nothing deletes it here.
  area.setWidget(strip);
  area.show();
  std::vector<GalleryChip> chips;
  for (int i = 0; i < 20; ++i) chips.push_back({QString::number(i), QStringLiteral("Camera Model %1").arg(i), 10, i == 0});
  strip->setChips(chips);
  QScrollBar* bar = area.horizontalScrollBar();
  // Proves that the row really is wider than the window; without that the scrolling checks would
  // mean nothing.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(strip->runsPastLeft());
  EXPECT_TRUE(strip->runsPastRight());

  const auto wheel = [&](int notches) {
    const QPointF at(100, 20);
    // One notch is 120 units, so two notches give -240. The turn is vertical, as an ordinary mouse
    // sends it, and the strip has to make a sideways move of it.
    QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &event);
  };
  wheel(2);
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(strip->runsPastLeft());
  EXPECT_TRUE(strip->runsPastRight());
  // Far more than the row needs: the position stops at the maximum, and the right end no longer
  // fades.
  wheel(1000);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(strip->runsPastRight());

  // Chosen far along, then from the far end: the chosen chip is in view each time.
  for (int chosen : {14, 1}) {
    for (size_t i = 0; i < chips.size(); ++i) chips[i].selected = int(i) == chosen;
    strip->setChips(chips);
    // toAlignedRect() rounds outwards, so a chip cut off by a fraction of a pixel fails the check.
    const QRect r = strip->chipRects()[size_t(chosen)].toAlignedRect();
    // The viewport's corner is mapped into the strip, so that both rectangles use the same
    // coordinates.
    const QRect visible(strip->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
    EXPECT_TRUE(visible.contains(r)) << chosen;
  }
}

TEST(GalleryChipStripTest, HoverSwellingSpringsToTheNewChipUnlessMotionIsReduced) {
  Settings::shared().remove(Appearance::kReduceMotionKey);
  // Animation time moves here when the test steps it, so the states half-way can be checked
  // without depending on the machine's speed.
  SteppedAnimationTime time;
  GalleryChipStrip strip;
  std::vector<GalleryChip> chips;
  for (int i = 0; i < 5; ++i) chips.push_back({QString::number(i), QStringLiteral("Chip %1").arg(i), 10 * i, i == 0});
  strip.setChips(chips);
  strip.resize(strip.sizeHint());
  strip.show();
  auto hover = [&](int index) {
    const QPointF at = strip.chipRects()[size_t(index)].center();
    QMouseEvent move(QEvent::MouseMove, at, strip.mapToGlobal(at), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(&strip, &move);
  };
  const QImage atRest = strip.grab().toImage();

  hover(1);
  // With chip 1 hovered, chips 0 and 2 are one away, chip 3 two and chip 4 three. The targets are
  // set at once, while the values drawn have yet to move.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(strip.magnification(i).target(), GalleryHoverMagnification::chip(1, i)) << i;
  EXPECT_EQ(strip.magnification(1).scale(), 1) << "no jump to the target";
  time.step(std::chrono::milliseconds(40));
  // A reference to the live spring: its values change with the steps below.
  const GalleryHoverMagnificationSpring& hovered = strip.magnification(1);
  EXPECT_GT(hovered.scale(), 1);
  EXPECT_LT(hovered.scale(), 1.125);
  EXPECT_LT(hovered.lift(), 0);
  EXPECT_GT(hovered.lift(), -1.8);
  const QImage moving = strip.grab().toImage();
  time.run(1);
  EXPECT_FALSE(hovered.isAnimating());
  EXPECT_DOUBLE_EQ(hovered.scale(), 1.125);
  EXPECT_DOUBLE_EQ(hovered.lift(), -1.8);
  EXPECT_DOUBLE_EQ(strip.magnification(3).scale(), 1.018);
  EXPECT_DOUBLE_EQ(strip.magnification(4).scale(), 1);
  const QImage swollen = strip.grab().toImage();
  EXPECT_NE(moving, atRest);
  EXPECT_NE(moving, swollen);  // drawn from the spring, not from the target

  // Moving on springs the chips from where they stand.
  hover(2);
  time.step(std::chrono::milliseconds(40));
  // Chip 1 is now one away from the hovered chip 2, so it heads from 1.125 down to 1.055 and after
  // 40 ms stands in between. A spring restarted from rest would be near 1.
  EXPECT_LT(strip.magnification(1).scale(), 1.125);
  EXPECT_GT(strip.magnification(1).scale(), 1.055);
  time.run(1);

  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  hover(4);
  // With motion reduced the values are in place as soon as the hover changes, with no time
  // stepped. Chip 2 is two away from chip 4, hence 1.018.
  EXPECT_FALSE(strip.magnification(4).isAnimating());
  EXPECT_EQ(strip.magnification(4).scale(), 1.125);
  EXPECT_EQ(strip.magnification(2).scale(), 1.018);
  // The setting is removed before the last part, so that the chips spring back to rest again.
  Settings::shared().remove(Appearance::kReduceMotionKey);

  // Fewer chips: the hovered one is gone and the rest rest.
  chips.resize(3);
  strip.setChips(chips);
  EXPECT_EQ(strip.hoveredIndex(), std::nullopt);
  time.run(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strip.magnification(i).scale(), 1) << i;
}

TEST_F(NativeGalleryFilterBarTest, HoveredToolsSwellWithTheirNeighbourAndSpringBack) {
  Settings::shared().remove(Appearance::kReduceMotionKey);
  NativeGalleryFilterBar& b = makeBar();
  const auto& tools = b.filterTools();
  auto send = [](QWidget* tool, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(tool, &event);
  };
  // The swollen tool reaches beyond its own rectangle, so the area is widened by 4 pixels on each
  // side. geometry() is relative to the tool's parent and is moved into the bar's coordinates.
  const QRect aiArea = tools.ai->geometry().adjusted(-4, -4, 4, 4).translated(tools.ai->parentWidget()->mapTo(&b, QPoint()));
  const QImage atRest = b.grab(aiArea).toImage();
  send(tools.raw, QEvent::Enter);
  send(tools.ai, QEvent::Enter);
  send(tools.raw, QEvent::Leave);  // leaving after entering the neighbour keeps the neighbour
  EXPECT_EQ(b.hoveredToolIndex(), 2);
  // Tool 2 is hovered, so tools 1 and 3 get the values of a neighbour and tool 0 rests.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.toolMagnification(i).target(), GalleryHoverMagnification::tool(2, i)) << i;
  GalleryHoverMagnificationEffect& ai = b.toolMagnification(2);
  EXPECT_TRUE(ai.isAnimating());
  // This test runs in real time, so it waits until both springs stand still before it compares
  // exact values.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ai.isAnimating() && !b.toolMagnification(1).isAnimating(); }, 30000));
  EXPECT_DOUBLE_EQ(ai.scale(), 1.095);
  EXPECT_DOUBLE_EQ(ai.lift(), -1.5);
  EXPECT_DOUBLE_EQ(b.toolMagnification(1).scale(), 1.038);
  EXPECT_DOUBLE_EQ(b.toolMagnification(0).scale(), 1);
  EXPECT_EQ(ai.opacity(), 0.5);  // the disabled AI tool keeps its dimming under the swelling
  EXPECT_NE(b.grab(aiArea).toImage(), atRest);  // drawn swollen

  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  // With motion reduced, leaving puts scale and lift back to rest within the same call.
  send(tools.ai, QEvent::Leave);
  EXPECT_EQ(b.hoveredToolIndex(), std::nullopt);
  EXPECT_FALSE(ai.isAnimating());
  EXPECT_EQ(ai.scale(), 1);
  EXPECT_EQ(ai.lift(), 0);
  Settings::shared().remove(Appearance::kReduceMotionKey);

  // The tools of the search row are not magnified.
  EXPECT_EQ(b.searchTools().raw->graphicsEffect(), nullptr);
}

TEST_F(NativeGalleryFilterBarTest, ToolsToggleTheStoreAndASearchSwapsInTheSummaryRow) {
  NativeGalleryFilterBar& b = makeBar();
  const auto& tools = b.filterTools();
  EXPECT_EQ(tools.batch->text(), "批量选择");
  EXPECT_FALSE(tools.ai->isEnabled());  // nothing unclassified
  // The dimming of the disabled tool comes from the same graphics effect that swells it.
  EXPECT_NE(tools.ai->graphicsEffect(), nullptr);

  tools.raw->click();
  EXPECT_TRUE(store->rawOnly());
  EXPECT_TRUE(tools.raw->isActive());
  tools.photo->click();
  EXPECT_TRUE(store->photographyOnly());
  // Both switches reload the gallery; this lets the replies come in before batch mode starts.
  settle();

  tools.batch->click();
  EXPECT_TRUE(store->isBatchSelecting());
  EXPECT_EQ(tools.batch->text(), "完成选择");
  store->toggleSelection("s1");
  tools.batch->click();  // ending batch mode empties the selection
  EXPECT_TRUE(store->selectedIDs().isEmpty());

  EXPECT_FALSE(b.isSearchLayout());
  // The answer has to be in place before the search is sent. It holds 2 stacks out of 1234, and
  // the count label shows the total, not what is loaded.
  fake.on("GET", "api/search", page(2, 1234));
  store->search("海边");
  settle();
  EXPECT_TRUE(b.isSearchLayout());
  EXPECT_EQ(b.searchTitle().text(), "搜索 “海边”");
  EXPECT_EQ(b.searchCount().text(), "1,234 组");
  EXPECT_FALSE(b.isAIStatusShown());
  b.clearSearchButton().click();
  EXPECT_EQ(store->query(), "");
  // Clearing the query brings the chips back at once, without waiting for the reload.
  EXPECT_FALSE(b.isSearchLayout());
}

// While a scene run goes its button turns a spinner before the percentage, and the status
// row slides in under the chips; after the run its message stays, without the spinner.
TEST_F(NativeGalleryFilterBarTest, AnAIRunTurnsASpinnerAndSlidesInItsStatusRow) {
  fake.on("POST", "api/ai/apple_refresh", {200, R"({"status":"starting","total":9})"});
  // The status stays at running however often it is asked for, so the run cannot end during the
  // test.
  fake.on("GET", "api/ai/apple_refresh/status", {200, R"({"status":"running","percent":40,"updated":3})"});
  NativeGalleryFilterBar& b = makeBar();
  DSPillButton& ai = *b.filterTools().ai;
  EXPECT_FALSE(ai.isBusy());
  EXPECT_FALSE(b.isAIStatusShown());
  const int resting = b.height();

  store->startAISceneRefresh();
  // The button turns busy when the run is started, before the service has answered.
  EXPECT_TRUE(ai.isBusy());
  // The active pill, dimmed and not pressable: its spinner and percentage in the accent.
  EXPECT_TRUE(ai.isActive());
  EXPECT_FALSE(ai.isEnabled());
  EXPECT_EQ(b.toolMagnification(2).opacity(), 0.5);
  const QImage look = ai.grab().toImage();
  const QColor accent = DS::Color::accent.current();
  int accentInk = 0;
  // Counts the pixels close to the accent colour. The differences of the three channels are added
  // up, and a sum below 40 adds 1: 10 + 10 + 10 counts, 20 + 15 + 10 does not. The margin allows
  // for the soft edges of the text.
  for (int y = 0; y < look.height(); ++y)
    for (int x = 0; x < look.width(); ++x) {
      const QColor c = look.pixelColor(x, y);
      accentInk += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                       std::abs(c.blue() - accent.blue()) < 40;
    }
  EXPECT_GT(accentInk, 20) << "the label in the accent, not a muted grey";
  EXPECT_TRUE(b.isAIStatusShown());
  // Read before the event loop runs again, so the row is still on its way in.
  EXPECT_LT(b.aiStatusReveal(), 1) << "it comes in, it does not pop";
  ASSERT_TRUE(runUntil([&] { return b.aiStatusReveal() == 1; }));
  EXPECT_GT(b.height(), resting);
  EXPECT_TRUE(b.aiStatus().isVisible());
}

}  // namespace
