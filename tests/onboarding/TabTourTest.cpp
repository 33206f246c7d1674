#include "onboarding/NativeTabTourOverlay.h"
#include "onboarding/TabTourActivationState.h"
#include "onboarding/TabTourAnchorStore.h"
#include "onboarding/TabTourBubble.h"
#include "onboarding/TabTourBubbleTransition.h"
#include "onboarding/TabTourCatalog.h"
#include "onboarding/TabTourGeometry.h"
#include "onboarding/TabTourProgress.h"
#include "core/TabTourRuntime.h"

#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"

#include "EventLoop.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Step = TabTourCatalog::Step;

namespace {

TEST(TabTourProgress, KeysAndOneWorkspacesReset) {
  EXPECT_EQ(TabTourProgress::key(NativeTab::review), "OrvaneTabTour.v4.review");
  EXPECT_EQ(TabTourProgress::key(NativeTab::gallery), "OrvaneTabTour.v3.gallery");
  TabTourProgress::resetAll();
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::map));
  TabTourProgress::markSeen(NativeTab::map);
  TabTourProgress::markSeen(NativeTab::cull);
  TabTourProgress::reset(NativeTab::map);
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::map));
  EXPECT_TRUE(TabTourProgress::hasSeen(NativeTab::cull)) << "only that workspace's tour is forgotten";
  TabTourProgress::resetAll();
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::cull));
}

TEST(TabTourCatalog, EveryWorkspaceHasItsTourStartingAtItsSidebarRow) {
  const std::map<NativeTab, int> counts{{NativeTab::gallery, 4}, {NativeTab::lumenAtlas, 1}, {NativeTab::review, 5},
                                        {NativeTab::cull, 2},    {NativeTab::map, 2},        {NativeTab::drives, 2},
                                        {NativeTab::applePhotos, 2}, {NativeTab::duplicates, 2}, {NativeTab::bursts, 2}};
  int total = 0;
  for (NativeTab tab : NativeTabs::allCases()) {
    const QList<Step> steps = TabTourCatalog::steps(tab);
    EXPECT_EQ(steps.size(), counts.at(tab));
    EXPECT_EQ(steps.front().anchorId, "sidebar." + NativeTabs::rawValue(tab));
    // Every step's symbol has its picture, never the placeholder.
    for (const Step& step : steps) EXPECT_TRUE(SymbolRegistry::contains(step.icon)) << step.icon.toStdString();
    total += int(steps.size());
  }
  EXPECT_EQ(total, 22);
  const QList<Step> review = TabTourCatalog::steps(NativeTab::review);
  EXPECT_TRUE(review[3].spotlight.capsule);
  EXPECT_EQ(review[3].spotlight.cornerRadius, 18);
  EXPECT_EQ(review[3].placement, TabTourCatalog::Placement::right);
  EXPECT_EQ(review[4].placement, TabTourCatalog::Placement::top);
}

TEST(TabTourGeometry, SpotlightsAndBubblesFollowTheirRules) {
  const QSizeF size(1400, 900);
  const QList<Step> gallery = TabTourCatalog::steps(NativeTab::gallery);
  // Before the scan bar reports: its fallback grown by 5 and 4, a capsule.
  const QRectF scan = TabTourGeometry::targetRect("gallery.scan", NativeTab::gallery, {}, size);
  const TabTourGeometry::Layout control = TabTourGeometry::layout(gallery[1], scan, size, 196);
  EXPECT_EQ(control.spotlight, QRectF(1400 - 127, 102, 108, 37));
  EXPECT_DOUBLE_EQ(control.cornerRadius, 18.5);
  EXPECT_FALSE(control.spotlight.adjusted(-6, -6, 6, 6).intersects(QRectF(control.bubble, QSizeF(352, 196))));
  // Reported: its frame wins.
  const QRectF reported = TabTourGeometry::targetRect("gallery.scan", NativeTab::gallery, {{"gallery.scan", {900, 80, 200, 30}}}, size);
  EXPECT_EQ(reported, QRectF(900, 80, 200, 30));

  // The bursts row (position 8) of a 300-point list stops at its last row.
  const QRectF row = TabTourGeometry::targetRect("sidebar.bursts", NativeTab::bursts, {{"sidebar.workspaces", {10, 100, 240, 300}}}, size);
  EXPECT_EQ(row, QRectF(12, 100 + 269, 236, 31));
  EXPECT_EQ(TabTourGeometry::targetRect("sidebar.cull", NativeTab::cull, {}, size), QRectF(12, 122 + 3 * 34, 224, 31));

  // A working area: inset by 8, the bubble inside near its right edge, at the top for "top".
  const QList<Step> map = TabTourCatalog::steps(NativeTab::map);
  const QRectF content = TabTourGeometry::targetRect("content.map", NativeTab::map, {}, size);
  const TabTourGeometry::Layout area = TabTourGeometry::layout(map[1], content, size, 196);
  EXPECT_TRUE(area.area);
  EXPECT_EQ(area.spotlight, QRectF(content.adjusted(8, 8, -8, -8)));
  EXPECT_EQ(area.bubble, QPointF(area.spotlight.right() - 352 - 22, area.spotlight.top() + 22));

  // Near the right edge the "right" candidate leaves the safe area: below it.
  Step right = gallery[0];
  const TabTourGeometry::Layout edge = TabTourGeometry::layout(right, {1300, 300, 80, 30}, size, 196);
  EXPECT_EQ(edge.bubble.y(), edge.spotlight.bottom() + 14);
  // Nothing fits: centred on the spotlight at the top.
  const TabTourGeometry::Layout none = TabTourGeometry::layout(right, {20, 20, 1360, 860}, size, 196);
  EXPECT_EQ(none.bubble.y(), 20);

  EXPECT_FALSE(TabTourGeometry::acceptsMeasuredHeight(196, 60));
  EXPECT_FALSE(TabTourGeometry::acceptsMeasuredHeight(196, 196.5));
  EXPECT_TRUE(TabTourGeometry::acceptsMeasuredHeight(196, 200));
  EXPECT_EQ(TabTourGeometry::clampRect({-30, 880, 50, 40}, size, 10), QRectF(10, 850, 50, 40));
}

TEST(TabTourAnchorStore, FramesAreKeptOnlyDuringATourAndOnlyWhenTheyMoved) {
  auto& store = TabTourAnchorStore::shared();
  auto& activation = TabTourActivationState::shared();
  activation.setActive(false);
  store.update("a", {0, 0, 100, 100});
  EXPECT_TRUE(store.windowFrames().isEmpty());
  activation.setActive(true);
  store.update("thin", {0, 0, 2, 100});
  store.update("a", {0, 0, 2.5, 100});
  EXPECT_FALSE(store.windowFrames().contains("thin"));
  EXPECT_EQ(store.windowFrames().value("a"), QRectF(0, 0, 2.5, 100));
  store.update("a", {0.4, 0, 2.5, 100});
  EXPECT_EQ(store.windowFrames().value("a").x(), 0);
  store.update("a", {0.5, 0, 2.5, 100});
  EXPECT_EQ(store.windowFrames().value("a").x(), 0.5);
  activation.setActive(false);
  EXPECT_TRUE(store.windowFrames().isEmpty());

  // A marked view reports once a tour runs, unless it is hidden.
  QWidget window;
  window.resize(400, 300);
  auto* view = new QWidget(&window);
  view->setGeometry(30, 40, 120, 60);
  TabTourAnchorStore::mark(view, "content.x");
  window.show();
  activation.setActive(true);
  ASSERT_TRUE(runUntil([&] { return store.windowFrames().contains("content.x"); }));
  EXPECT_EQ(store.windowFrames().value("content.x"), QRectF(30, 40, 120, 60));
  activation.setActive(false);
  view->hide();
  activation.setActive(true);
  drainEvents();  // a report comes by a zero-time timer
  EXPECT_FALSE(store.windowFrames().contains("content.x"));
  activation.setActive(false);
}

class TabTourOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    delete overlay;
    Settings::shared().remove(Appearance::kReduceMotionKey);
  }
  void show(NativeTab tab, int index) {
    overlay = new NativeTabTourOverlay(tab, index,
                                       {.onStep = [this](int i) { steps << i; }, .onFinish = [this] { ++finishes; }},
                                       &window);
  }
  QString counter() const { return overlay->bubble()->findChild<QLabel*>("tour.counter")->text(); }

  QWidget window;
  QPointer<NativeTabTourOverlay> overlay;
  QList<int> steps;
  int finishes = 0;
};

TEST_F(TabTourOverlayTest, StepsAreKeptInRangeAndTheLastSaysItIsDone) {
  show(NativeTab::gallery, -3);
  EXPECT_EQ(counter(), "1 / 4");
  EXPECT_TRUE(TabTourRuntime::isActive);
  EXPECT_TRUE(TabTourActivationState::shared().isActive());
  EXPECT_FALSE(overlay->bubble()->backButton());
  overlay->setStep(NativeTab::gallery, 9);
  EXPECT_EQ(counter(), "4 / 4");
  EXPECT_EQ(overlay->bubble()->forwardButton()->text(), "知道了");
  EXPECT_EQ(overlay->geometry(), window.rect());
}

TEST_F(TabTourOverlayTest, KeysAndClicksStepAndEveryWayOutFinishesOnce) {
  // What the scrim shades gets no click while the tour is shown.
  auto* under = new QPushButton(&window);
  under->setGeometry(window.rect());
  under->show();
  int underClicks = 0;
  QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });
  show(NativeTab::gallery, 0);
  QTest::keyClick(&window, Qt::Key_Left);  // nothing before the first
  QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(steps.isEmpty());
  QTest::keyClick(&window, Qt::Key_Right);
  QTest::keyClick(&window, Qt::Key_Space);
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(steps, (QList<int>{1, 1, 1}));  // the host did not move on: each asks for 1
  // A click outside the bubble, inside the hole as well, steps the tour and reaches nothing
  // under it; another button than the first steps nothing.
  const QPoint hole = overlay->currentLayout().spotlight.center().toPoint();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, hole);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(window.width() - 4, window.height() - 4));
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, hole);
  QCoreApplication::processEvents();
  EXPECT_EQ(steps.size(), 5);
  EXPECT_EQ(underClicks, 0);
  // A click on the bubble is its own: only its buttons step.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, overlay->bubble()->geometry().topLeft() + QPoint(4, 4));
  QCoreApplication::processEvents();
  EXPECT_EQ(steps.size(), 5);
  EXPECT_EQ(underClicks, 0);
  // A prompt raised over the overlay after it came (as the memory-card prompt is) takes no
  // click either: the overlay has it.
  auto* prompt = new QPushButton(QStringLiteral("导入"), &window);
  prompt->setGeometry(window.width() - 120, window.height() - 60, 100, 40);
  prompt->show();
  prompt->raise();
  int promptClicks = 0;
  QObject::connect(prompt, &QPushButton::clicked, [&] { ++promptClicks; });
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, prompt->geometry().center());
  QCoreApplication::processEvents();
  EXPECT_EQ(promptClicks, 0);
  EXPECT_EQ(steps.size(), 6);
  delete prompt;
  overlay->setStep(NativeTab::gallery, 2);
  QTest::keyClick(&window, Qt::Key_Left);
  EXPECT_EQ(steps.back(), 1);

  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(finishes, 1);
  EXPECT_FALSE(TabTourRuntime::isActive);
  EXPECT_FALSE(TabTourActivationState::shared().isActive());
  QTest::keyClick(&window, Qt::Key_Escape);
  overlay->finish();
  EXPECT_EQ(finishes, 1);

  delete overlay;
  show(NativeTab::lumenAtlas, 0);
  overlay->bubble()->forwardButton()->click();  // a one-step tour ends on its only button
  EXPECT_EQ(finishes, 2);
  delete overlay;
  show(NativeTab::cull, 1);
  overlay->bubble()->exitButton()->click();
  EXPECT_EQ(finishes, 3);
}

// A workspace's shortcut for Space does not take it from the tour; keys that step the tour
// still reach the window, the one that ends it does not.
TEST_F(TabTourOverlayTest, TheTourKeepsItsKeysFromShortcutsAndTheEndingKeyGoesNoFurther) {
  struct KeySink : QWidget {
    QList<int> keys;
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
  };
  auto* sink = new KeySink;
  sink->setParent(&window);
  sink->setFocusPolicy(Qt::StrongFocus);
  sink->show();
  sink->setFocus();
  int previews = 0;
  auto* preview = new QShortcut(QKeySequence(Qt::Key_Space), &window);
  QObject::connect(preview, &QShortcut::activated, [&] { ++previews; });
  show(NativeTab::cull, 0);  // two steps
  QTest::keyClick(sink, Qt::Key_Space);
  EXPECT_EQ(steps, QList<int>{1});
  EXPECT_EQ(previews, 0);
  EXPECT_EQ(sink->keys, QList<int>{Qt::Key_Space});
  overlay->setStep(NativeTab::cull, 1);
  QTest::keyClick(sink, Qt::Key_Return);
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(sink->keys, QList<int>{Qt::Key_Space});
  // Without a tour the shortcut has its key again.
  QTest::keyClick(sink, Qt::Key_Space);
  EXPECT_EQ(previews, 1);
}

}  // namespace

// A step's old bubble fades out unclickable; an overlay taken away stops taking clicks at
// once, fades out and goes, and never ends the tour of the overlay shown after it.
TEST_F(TabTourOverlayTest, BubblesAndOverlaysComeAndGoWithoutTouchingTheNextTour) {
  show(NativeTab::gallery, 0);
  QPointer<TabTourBubble> first = overlay->bubble();
  overlay->setStep(NativeTab::gallery, 1);
  ASSERT_NE(overlay->bubble(), first.data());
  ASSERT_TRUE(first);  // still fading out, and no longer clickable
  EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Both bubbles fade and scale about their centres: the new one grows from 0.985, the old one
  // shrinks to it.
  auto* entering = qobject_cast<TabTourBubbleTransition*>(overlay->bubble()->graphicsEffect());
  auto* outgoing = qobject_cast<TabTourBubbleTransition*>(first->graphicsEffect());
  ASSERT_NE(entering, nullptr);
  ASSERT_NE(outgoing, nullptr);
  EXPECT_EQ(entering->direction(), TabTourBubbleTransition::Direction::entering);
  EXPECT_DOUBLE_EQ(entering->scale(), 0.985);
  EXPECT_DOUBLE_EQ(entering->opacity(), 0);
  EXPECT_DOUBLE_EQ(outgoing->scale(), 1);
  EXPECT_DOUBLE_EQ(TabTourBubbleTransition::scaleAt(TabTourBubbleTransition::Direction::leaving, 1), 0.985);
  EXPECT_DOUBLE_EQ(TabTourBubbleTransition::opacityAt(TabTourBubbleTransition::Direction::leaving, 1), 0);
  QPointer<TabTourBubble> second = overlay->bubble();
  ASSERT_TRUE(runUntil([&] { return !first; }));
  EXPECT_TRUE(runUntil([&] { return second->graphicsEffect() == nullptr; }));  // at rest, drawn as itself

  auto* under = new QPushButton(&window);
  under->setGeometry(window.rect());
  under->show();
  overlay->raise();
  overlay->bubble()->raise();
  int underClicks = 0;
  QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });
  QPointer<NativeTabTourOverlay> leaving = overlay.data();
  leaving->leave();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(underClicks, 1);  // the page has its clicks again while the overlay fades out
  EXPECT_FALSE(TabTourRuntime::isActive);
  show(NativeTab::cull, 0);
  EXPECT_TRUE(TabTourRuntime::isActive);
  ASSERT_TRUE(runUntil([&] { return !leaving; }));
  EXPECT_TRUE(TabTourRuntime::isActive);
  EXPECT_EQ(finishes, 0);
}
