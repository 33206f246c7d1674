/*
 * Tests for the four-mode filter control: where its pill and buttons lie, what assistive
 * technology finds, and how clicks, outside changes and hovering act on it. A click or an
 * accessible press on another mode changes the selection and reports it through selectionChanged,
 * while setSelection from outside moves the pill without reporting. The selection changes at once
 * and the pill follows by animation, so checks of its resting place first wait for isSliding to
 * end.
 */
#include "gallery/NativeTabsRoleFilterControl.h"

#include "design/DSAccessibleItems.h"

#include "EventLoop.h"

#include <QAccessible>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(NativeGalleryGridFilterSwitchTest, PillAndButtonGeometryAt344) {
  NativeTabsRoleFilterControl control;
  EXPECT_EQ(control.size(), QSize(344, 34));
  EXPECT_EQ(control.segmentWidth(), 86);
  // Pills and buttons use different steps. The pill moves by the segment width, 344 / 4 = 86, from
  // x = 5. The buttons share the width left between insets of 5, (344 - 10) / 4 = 83.5, so the
  // last one starts at 5 + 3 × 83.5 = 255.5.
  const std::array<qreal, 4> pillX{5, 91, 177, 263};
  const std::array<qreal, 4> buttonX{5, 88.5, 172, 255.5};
  for (int i = 0; i < 4; ++i) {
    control.setSelection(GalleryFilterModes::allCases()[size_t(i)]);
    // The pill rectangle follows the slide, so it equals the table only at rest.
    ASSERT_TRUE(runUntil([&] { return !control.isSliding(); }));
    EXPECT_EQ(control.pillRect(), QRectF(pillX[size_t(i)], 3, 80, 28));
    EXPECT_EQ(control.buttonRect(i), QRectF(buttonX[size_t(i)], 0, 83.5, 34));
  }
  // A quarter of 2 is 0.5, which is raised to 1.
  control.setFixedWidth(2);  // degenerate widths keep a pill of at least 1 point
  EXPECT_EQ(control.segmentWidth(), 1);
  EXPECT_EQ(control.pillRect().width(), 1);
}

// Screen readers find the four modes as buttons inside "图库筛选方式", the bound one selected,
// and can choose one.
TEST(NativeGalleryGridFilterSwitchTest, TheModesAreButtonsForAssistiveTechnology) {
  NativeTabsRoleFilterControl control(GalleryFilterMode::timeline);
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(&control);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->text(QAccessible::Name), "图库筛选方式");
  const auto items = DSAccessibleItems::items(&control);
  // An assertion rather than an expectation, because the lines below index into the list.
  ASSERT_EQ(items.size(), 4u);
  QStringList names;
  for (const auto& item : items) names << item.name;
  EXPECT_EQ(names, QStringList({"拍摄设备", "时间轴", "来源", "场景"}));
  EXPECT_TRUE(items[1].selected);
  EXPECT_FALSE(items[0].selected);
  QSignalSpy written(&control, &NativeGlassFilterControl::selectionChanged);
  ASSERT_TRUE(DSAccessibleItems::press(&control, 2));
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written[0][0].value<GalleryFilterMode>(), GalleryFilterMode::source);
  // Read again after the press, since the list above holds the state from before it.
  EXPECT_TRUE(DSAccessibleItems::items(&control)[2].selected);
}

TEST(NativeGalleryGridFilterSwitchTest, ClicksWriteOnlyChangesAndOutsideChangesSlideThePill) {
  NativeTabsRoleFilterControl control(GalleryFilterMode::timeline);
  control.show();
  QSignalSpy written(&control, &NativeGlassFilterControl::selectionChanged);
  // Index 1 is timeline, which is already selected, so nothing is written and nothing slides.
  QTest::mouseClick(&control, Qt::LeftButton, {}, control.buttonRect(1).center().toPoint());
  EXPECT_EQ(written.size(), 0);
  EXPECT_FALSE(control.isSliding());

  QTest::mouseClick(&control, Qt::LeftButton, {}, control.buttonRect(3).center().toPoint());
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written[0][0].value<GalleryFilterMode>(), GalleryFilterMode::scene);
  EXPECT_EQ(control.selection(), GalleryFilterMode::scene);
  EXPECT_EQ(control.visualSelection(), GalleryFilterMode::scene);
  EXPECT_TRUE(control.isSliding()) << "the pill slides while the caller already has the mode";
  control.setSelection(GalleryFilterMode::scene);  // the caller's echo changes nothing
  EXPECT_EQ(written.size(), 1);

  // Arrives while the pill is still on its way to scene, so it also covers a change of target in
  // mid-slide. The count of signals stays at one.
  control.setSelection(GalleryFilterMode::source);  // e.g. a sidebar source was chosen
  EXPECT_EQ(control.visualSelection(), GalleryFilterMode::source);
  EXPECT_TRUE(control.isSliding());
  ASSERT_TRUE(runUntil([&] { return !control.isSliding(); }));
  // The resting place for index 2: 5 + 2 × 86 = 177.
  EXPECT_EQ(control.pillRect().x(), 177);
  EXPECT_EQ(written.size(), 1);
}

// The scale depends on the distance to the hovered button: 1.11 on it, 1.03 next to it, 1 further
// away or with no hover.
TEST(NativeGalleryGridFilterSwitchTest, HoverScalesTheButtonAndItsNeighbours) {
  const std::optional<int> second = 1;
  EXPECT_EQ(NativeGlassFilterControl::buttonScale(0, second), 1.03);
  EXPECT_EQ(NativeGlassFilterControl::buttonScale(1, second), 1.11);
  EXPECT_EQ(NativeGlassFilterControl::buttonScale(2, second), 1.03);
  EXPECT_EQ(NativeGlassFilterControl::buttonScale(3, second), 1);
  EXPECT_EQ(NativeGlassFilterControl::buttonScale(1, std::nullopt), 1);

  NativeTabsRoleFilterControl control;
  control.show();
  QTest::mouseMove(&control, control.buttonRect(1).center().toPoint());
  // Moving on from button 1 makes button 0 lose its neighbour scale. Waiting for it to return to
  // exactly 1 shows that the old hover was let go, not just that the new one began.
  QTest::mouseMove(&control, control.buttonRect(2).center().toPoint());
  EXPECT_EQ(control.hoveredIndex(), 2);
  ASSERT_TRUE(runUntil([&] { return control.shownButtonScale(2) == 1.11 && control.shownButtonScale(0) == 1; }));
  // Sent by hand, because both mouse moves above stay inside the control.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&control, &leave);
  EXPECT_EQ(control.hoveredIndex(), std::nullopt);
}

}  // namespace
