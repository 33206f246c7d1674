#include "EventLoop.h"
#include "WindowKeys.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/KeyRouter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page with a Space and arrows shortcut of its own and two controls Tab reaches.
struct Page {
  QWidget window;
  DSPillButton* button = DSPillButton::secondary(QStringLiteral("刷新"), &window, 28);
  DSSegmentedControl* segments = new DSSegmentedControl(QStringList{"a", "b", "c"}, &window);
  int spaces = 0;
  int arrows = 0;
  int clicks = 0;
  KeyRouter::Token token = 0;

  Page() {
    auto* row = new QHBoxLayout(&window);
    row->addWidget(button);
    row->addWidget(segments);
    segments->setEnabledFocusPolicy(Qt::TabFocus);
    segments->setSelection("a");
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    token = KeyRouter::add({.scope = &window, .handler = [this](QKeyEvent& event) {
                              if (event.key() == Qt::Key_Space) ++spaces;
                              else if (event.key() == Qt::Key_Right) ++arrows;
                              else return KeyRouter::Outcome::pass;
                              return KeyRouter::Outcome::acted;
                            }});
    window.resize(420, 80);
    window.show();
  }
  ~Page() { KeyRouter::remove(token); }
};

}  // namespace

// A control the user reached with Tab takes its own keys (Space presses the button, the arrows
// move the segment) and the page's shortcut stands aside; the focus a window hands on as it comes
// to the front is no choice of the user's, and there the page keeps its keys.
TEST(KeyRouterControlKeys, ATabbedControlKeepsItsKeysAndAnActivatedOneNone) {
  Page page;
  ASSERT_TRUE(WindowKeys::activate(page.window));
  page.button->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(runUntil([&] { return page.button->hasFocus(); }));
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(page.spaces, 1);
  EXPECT_EQ(page.clicks, 0);  // nor does the key go on to press it

  QTest::keyClick(page.window.windowHandle(), Qt::Key_Tab);
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Backtab);
  ASSERT_TRUE(page.button->hasFocus());
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(page.clicks, 1);
  EXPECT_EQ(page.spaces, 1);
  // The page's arrows stay the page's, and do not walk the focus on along the row as well.
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Right);
  EXPECT_EQ(page.arrows, 1);
  ASSERT_TRUE(page.button->hasFocus());

  QTest::keyClick(page.window.windowHandle(), Qt::Key_Tab);
  ASSERT_TRUE(page.segments->hasFocus());
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Right);
  EXPECT_EQ(page.segments->selection(), QVariant("b"));
  EXPECT_EQ(page.arrows, 1);
  QTest::keyClick(page.window.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(page.spaces, 2);  // a segmented control has nothing to do with Space
}
