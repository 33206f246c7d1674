/*
 * Drives a segmented control with synthetic clicks and key events and checks what it selects,
 * reports, lays out and tells a screen reader. The fixture gives each test a fresh control with
 * four options, already sized and shown. A selection is compared as the option's value, not its
 * index, while segmentRect and the accessible items go by index. The pill is the moving highlight,
 * which has to end on the selected segment's rectangle.
 */
#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSSegmentedControl.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SegmentedControl : public ::testing::Test {
 protected:
  SegmentedControl() : control(QStringList{"a", "b", "c", "d"}) {
    // Clicks aim at segment rectangles, so the control needs its size and a pass of the event loop
    // before a test body runs.
    control.resize(control.sizeHint());
    control.show();
    QApplication::processEvents();
  }
  // Reduced motion lives in the shared settings; removing it here keeps the next test's control
  // animated even if this test ended early.
  ~SegmentedControl() override { Settings::shared().remove(Appearance::kReduceMotionKey); }

  void click(int index) { QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(index).center().toPoint()); }

  DSSegmentedControl control;
};

}  // namespace

TEST_F(SegmentedControl, KeyTable) {
  struct Case {
    QVariant from;
    Qt::Key key;
    QVariant to;
  };
  const Case cases[] = {
      {"b", Qt::Key_Right, "c"}, {"b", Qt::Key_Left, "a"},
      {"a", Qt::Key_Left, "a"},  {"d", Qt::Key_Right, "d"},  // no wrap-around
      {"c", Qt::Key_Home, "a"},  {"b", Qt::Key_End, "d"},
      {"zz", Qt::Key_Right, "b"}, {"zz", Qt::Key_Left, "a"},  // not among the options: counts as the first
  };
  for (const auto& c : cases) {
    control.setSelection(c.from);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(&control, &press);
    // At either end the key is still taken although the selection stays, so Left on "a" does not
    // pass on to the page.
    EXPECT_TRUE(press.isAccepted()) << c.from.toString().toStdString() << " key " << c.key;
    EXPECT_EQ(control.selection(), c.to) << c.from.toString().toStdString() << " key " << c.key;
  }
  // Other keys pass on to the page.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  // A key event starts out accepted, so the handler has to ignore it for the next check to hold.
  QApplication::sendEvent(&control, &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST_F(SegmentedControl, ClicksSelectSlideAndReportOnlyChanges) {
  QSignalSpy changed(&control, &DSSegmentedControl::selectionChanged);
  // The spy already listens, yet only one report is expected after the click: this call from code
  // must report nothing.
  control.setSelection("a");
  click(2);
  EXPECT_EQ(control.selection(), QVariant("c"));
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0], QVariant("c"));
  EXPECT_TRUE(control.isAnimating());
  EXPECT_NE(control.pillRect(), control.segmentRect(2));  // on its way from the first segment
  ASSERT_TRUE(QTest::qWaitFor([&] { return !control.isAnimating(); }, 2000));
  EXPECT_EQ(control.pillRect(), control.segmentRect(2));

  click(2);  // the selected segment again: nothing happens
  EXPECT_EQ(changed.size(), 1);
  EXPECT_FALSE(control.isAnimating());

  // The setting changes after the control was built, so it has to take effect at the next click;
  // the pill then lands at once.
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  click(0);
  EXPECT_EQ(control.selection(), QVariant("a"));
  EXPECT_FALSE(control.isAnimating());
  EXPECT_EQ(control.pillRect(), control.segmentRect(0));
}

TEST_F(SegmentedControl, DisabledControlIgnoresClicksAndKeysAndTakesNoFocus) {
  control.setSelection("b");
  EXPECT_TRUE(control.focusPolicy() & Qt::TabFocus);
  control.setEnabled(false);
  EXPECT_EQ(control.focusPolicy(), Qt::NoFocus);
  click(3);
  // End would choose "d", as would the click, so "b" afterwards shows that both were ignored.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(&control, &press);
  EXPECT_EQ(control.selection(), QVariant("b"));
  control.setEnabled(true);
  EXPECT_TRUE(control.focusPolicy() & Qt::TabFocus);
}

TEST_F(SegmentedControl, EmptyControlIsATrackThatIgnoresKeys) {
  DSSegmentedControl empty(QStringList{});
  EXPECT_EQ(empty.sizeHint().height(), 28);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&empty, &press);
  EXPECT_FALSE(press.isAccepted());
  EXPECT_TRUE(empty.pillRect().isEmpty());
}

TEST_F(SegmentedControl, HeightSetsSegmentHeightAndTitleSize) {
  struct Case {
    qreal height;
    qreal segment;
    qreal title;
  };
  // The track takes 2 above and below the segment: 24 - 4 = 20 and 28 - 4 = 24. At 20 the segment
  // stays 20 rather than shrinking to 16, and the title stays at 10.5.
  for (const Case& c : {Case{24, 20, 10.5}, Case{28, 24, 11}, Case{20, 20, 10.5}}) {
    control.setControlHeight(c.height);
    control.resize(control.sizeHint());
    EXPECT_EQ(control.sizeHint().height(), c.height);
    EXPECT_EQ(control.segmentRect(0).height(), c.segment) << c.height;
    EXPECT_NEAR(DS::Font::em(control.titleFont(false)), c.title, 0.01) << c.height;
  }
}

TEST_F(SegmentedControl, EqualWidthSharesTheWidthWhileNaturalWidthFollowsTheLabels) {
  DSSegmentedControl natural(QStringList{"一", "很长的选项标题"});
  natural.resize(natural.sizeHint());
  const QRectF shortSeg = natural.segmentRect(0), longSeg = natural.segmentRect(1);
  EXPECT_LT(shortSeg.width(), longSeg.width());
  EXPECT_DOUBLE_EQ(shortSeg.left(), 2);                    // track padding
  EXPECT_DOUBLE_EQ(longSeg.left() - shortSeg.right(), 2);  // segment spacing
  EXPECT_NEAR(natural.sizeHint().width(), 2 + shortSeg.width() + 2 + longSeg.width() + 2, 1);

  DSSegmentedControl equal(QStringList{"一", "很长的选项标题", "三"});
  equal.setEqualWidth(true);
  equal.resize(500, 28);
  // Two paddings of 2 and two gaps of 2 leave 492, so each segment is 164 wide; they start at 2,
  // 168 and 334, and the last ends at 498.
  const qreal w = (500 - 4 - 2 * 2) / 3.0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(equal.segmentRect(i).width(), w) << i;
    EXPECT_DOUBLE_EQ(equal.segmentRect(i).left(), 2 + i * (w + 2)) << i;
  }
  EXPECT_DOUBLE_EQ(equal.segmentRect(2).right(), 498);
  EXPECT_EQ(equal.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

// A screen reader sees one container named by the label and one button per segment, the
// selected one marked; pressing a segment chooses it as a click does.
TEST_F(SegmentedControl, AssistiveTechnologySeesEachSegmentAsAButton) {
  control.setAccessibilityLabel(QStringLiteral("显示方式"));
  control.setSelection("b");
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(&control);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->text(QAccessible::Name), "显示方式");
  const std::vector<DSAccessibleItems::Item> items = DSAccessibleItems::items(&control);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].name, "b");
  EXPECT_EQ(items[1].role, QAccessible::Button);
  EXPECT_TRUE(items[1].selected);
  EXPECT_FALSE(items[2].selected);
  QSignalSpy changed(&control, &DSSegmentedControl::selectionChanged);
  ASSERT_TRUE(DSAccessibleItems::press(&control, 3));
  EXPECT_EQ(control.selection(), QVariant("d"));
  EXPECT_EQ(changed.size(), 1);
  control.setEnabled(false);
  // A press through accessibility obeys the disabled state as a click does: it returns false and
  // "d" stays selected.
  EXPECT_FALSE(DSAccessibleItems::press(&control, 0));
  EXPECT_EQ(control.selection(), QVariant("d"));
}
