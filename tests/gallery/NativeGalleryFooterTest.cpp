/*
 * Tests the bar under the gallery grid, which has two forms: a normal bar 40 pixels high with
 * status, fill switch and column slider, and a batch bar 68 pixels high with the actions for a
 * selection. The static rules are tested first, then a real footer works on the fixture's store in
 * both directions: clicks and keys change the store, and store changes update the footer. Work
 * that lies outside the footer, such as the preview, comes in as callbacks that the tests count.
 */
#include "gallery/NativeGalleryFooter.h"

#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "gallery/GalleryWidgetStyle.h"
#include "gallery/NextStepHandoffMenu.h"

#include "GalleryPageFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

TEST(NativeGalleryFooterRulesTest, TheSliderRunsAgainstTheColumns) {
  const struct {
    double slider;
    qint64 columns;
  } cases[] = {{4, 10}, {10, 4}, {7, 7}, {6.4, 8}, {6.5, 7}, {2, 10}, {13, 4}};
  for (const auto& c : cases) EXPECT_EQ(NativeGalleryFooter::columnsForSlider(c.slider), c.columns) << c.slider;
  EXPECT_EQ(NativeGalleryFooter::sliderValue(10), 4);
  EXPECT_EQ(NativeGalleryFooter::sliderValue(4), 10);
}

TEST(NativeGalleryFooterRulesTest, BatchTextsPathsAndTrashState) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(NativeGalleryFooter::selectionTitle(0), "点击照片或按 Ctrl+A 开始多选");
  EXPECT_EQ(NativeGalleryFooter::selectionDetail(0, 50), "Shift 连选 · 空格勾选");
  EXPECT_EQ(NativeGalleryFooter::selectionTitle(1200), "已选 1,200 组");
  // The figure is the number of loaded stacks, not the 3 that are selected.
  EXPECT_EQ(NativeGalleryFooter::selectionDetail(3, 1500), "已加载 1,500 组 · Ctrl+A 全选");

  GalleryStack plain, withRaw, emptyRaw;
  plain.displayPhoto.filePath = "/a.jpg";
  withRaw.displayPhoto.filePath = "/b.jpg";
  withRaw.rawInfo = GalleryRawInfo{.filePath = QStringLiteral("/b.ARW")};
  emptyRaw.displayPhoto.filePath = "/c.jpg";
  emptyRaw.rawInfo = GalleryRawInfo{.filePath = QString()};
  // The order of the stacks is kept, with a raw file right after its photo. Raw info with an empty
  // path adds nothing.
  EXPECT_EQ(NativeGalleryFooter::handoffPaths({plain, withRaw, emptyRaw}), QStringList({"/a.jpg", "/b.jpg", "/b.ARW", "/c.jpg"}));

  // Needs a selection and both flags off; either flag alone blocks the trash.
  EXPECT_TRUE(NativeGalleryFooter::trashActive(1, false, false));
  EXPECT_FALSE(NativeGalleryFooter::trashActive(0, false, false));
  EXPECT_FALSE(NativeGalleryFooter::trashActive(2, true, false));
  EXPECT_FALSE(NativeGalleryFooter::trashActive(2, false, true));
}

class NativeGalleryFooterTest : public GalleryPageFixture {
 protected:
  NativeGalleryFooter& makeFooter(int count, int total = -1) {
    footer = std::make_unique<NativeGalleryFooter>(openStore(count, total),
                                                   NativeGalleryFooter::Actions{.previewSelection = [this] { ++previews; },
                                                                                .revealSelection = {},
                                                                                .editTime = {}});
    footer->resize(1100, 68);
    footer->show();
    // Keyboard shortcuts work only in an active window, and a test below sends some.
    footer->activateWindow();
    // An ASSERT cannot be used here: it returns without a value, and this function has to return a
    // footer.
    EXPECT_TRUE(QTest::qWaitForWindowActive(footer.get()));
    return *footer;
  }
  std::unique_ptr<NativeGalleryFooter> footer;
  int previews = 0;
};

TEST_F(NativeGalleryFooterTest, TheNormalBarShowsTheStatusAndStepsTheColumnsWithinRange) {
  NativeGalleryFooter& f = makeFooter(120, 361);
  EXPECT_FALSE(f.isBatchBar());
  EXPECT_TRUE(f.loadingSpinner().isHidden()) << "nothing loads: the status line starts with its symbol";
  EXPECT_EQ(f.height(), 40);
  EXPECT_EQ(f.statusLabel().text(), "已显示 120 / 361 组");
  EXPECT_EQ(f.fillSwitch().text(), "方格");
  f.fillSwitch().click();
  EXPECT_FALSE(store->aspectFillMode());
  EXPECT_EQ(f.fillSwitch().text(), "原比例");
  EXPECT_EQ(f.fillSwitch().toolTip(), "切换到经典方格铺满");

  // Ten columns is the upper end, so the minus button has nowhere to go and the slider stands at
  // 14 - 10 = 4.
  store->setGridColumns(10);
  EXPECT_FALSE(f.minusButton().isEnabled());
  EXPECT_EQ(f.columnSlider().value(), 4);
  EXPECT_EQ(f.columnLabel().text(), "10列");
  // At the limit the key does nothing, while Ctrl and = takes one column away.
  QTest::keyClick(&f, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(store->gridColumns(), 10);
  QTest::keyClick(&f, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(store->gridColumns(), 9);
  f.columnSlider().setValue(10);
  EXPECT_EQ(store->gridColumns(), 4);
  EXPECT_FALSE(f.plusButton().isEnabled());
  EXPECT_EQ(f.columnSlider().toolTip(), "拖动调整每行显示张数（当前 4 列）");
}

// Styled in one appearance, the fill switch takes the other's colours when it changes: in dark
// it is not left with the light bar's text colour.
TEST_F(NativeGalleryFooterTest, TheFillSwitchFollowsTheAppearance) {
  Appearance::shared().setMode(QStringLiteral("light"));
  NativeGalleryFooter& f = makeFooter(12);
  // current() gives the colour of the present appearance, so it has to be read before the mode
  // changes.
  const QString light = GalleryWidgetStyle::rgba(DS::System::secondaryLabel.current());
  EXPECT_TRUE(f.fillSwitch().styleSheet().contains(light));
  Appearance::shared().setMode(QStringLiteral("dark"));
  const QString dark = GalleryWidgetStyle::rgba(DS::System::secondaryLabel.current());
  // If both colours were equal, finding the dark one in the style sheet would prove nothing.
  EXPECT_NE(dark, light);
  EXPECT_TRUE(f.fillSwitch().styleSheet().contains(dark));
  // The appearance is shared by the whole process, so it is put back for the tests that follow.
  Appearance::shared().setMode(QStringLiteral("light"));
}

TEST_F(NativeGalleryFooterTest, TheBatchBarFollowsTheSelectionAndArmsTheTrash) {
  NativeGalleryFooter& f = makeFooter(6);
  store->setIsBatchSelecting(true);
  EXPECT_TRUE(f.isBatchBar());
  // The bar changes at once but its height is animated, so 68 holds only after the movement.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isAnimating(); }, 3000));
  EXPECT_EQ(f.height(), 68);
  EXPECT_EQ(f.selectionTitle().text(), "点击照片或按 Ctrl+A 开始多选");
  for (QPushButton* b : {&f.clearButton(), &f.previewButton(), &f.revealButton(), &f.editTimeButton(), &f.trashButton()}) {
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  }
  EXPECT_FALSE(f.nextStepMenu().isEnabled());
  EXPECT_EQ(f.nextStepMenu().text(), "下一步…");

  // A selected id whose stack is not loaded counts, but gives the actions nothing to act on.
  store->setSelection({"gone"});
  EXPECT_EQ(f.selectionTitle().text(), "已选 1 组");
  EXPECT_TRUE(f.clearButton().isEnabled());
  // Clearing and trashing need just a selected id, while the preview and the next-step menu need a
  // loaded stack.
  EXPECT_TRUE(f.trashButton().isEnabled());
  EXPECT_FALSE(f.previewButton().isEnabled());
  EXPECT_EQ(f.nextStepMenu().count(), 0);

  f.selectAllButton().click();
  EXPECT_EQ(f.selectionDetail().text(), "已加载 6 组 · Ctrl+A 全选");
  EXPECT_EQ(f.nextStepMenu().count(), 6);
  f.previewButton().click();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(f.trashButton().toolTip(), "Ctrl+Backspace 移到回收站，仍可从回收站恢复");
  // The click only asks for confirmation; no move has begun.
  f.trashButton().click();
  EXPECT_TRUE(store->isConfirmingTrash());
  EXPECT_TRUE(f.trashSpinner().isHidden()) << "the spinner turns only while a move runs";

  f.clearButton().click();
  EXPECT_TRUE(store->selectedIDs().isEmpty());
  // Clearing empties the selection but does not leave batch mode.
  EXPECT_TRUE(store->isBatchSelecting());
  store->setIsBatchSelecting(false);
  EXPECT_FALSE(f.isBatchBar());
}

TEST_F(NativeGalleryFooterTest, TheBarSwapAndTheFillSwitchSpringUnlessMotionIsReduced) {
  Settings::shared().remove(Appearance::kReduceMotionKey);
  NativeGalleryFooter& f = makeFooter(6);
  store->setIsBatchSelecting(true);
  EXPECT_TRUE(f.isBatchBar());  // the batch bar is there at once, the height follows
  // No events have run since the switch, so the height is still on its way to 68.
  EXPECT_TRUE(f.isAnimating());
  EXPECT_LT(f.height(), 68);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isAnimating(); }, 3000));
  EXPECT_EQ(f.height(), 68);
  EXPECT_EQ(f.batchProgress(), 1);
  store->setIsBatchSelecting(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isAnimating(); }, 3000));
  EXPECT_EQ(f.height(), 40);

  EXPECT_EQ(f.fillTint(), 0);
  f.fillSwitch().click();
  EXPECT_TRUE(f.isAnimating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isAnimating(); }, 3000));
  EXPECT_EQ(f.fillTint(), 1);

  // From here on the tint and the height must reach their end values within the call itself.
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  f.fillSwitch().click();
  EXPECT_FALSE(f.isAnimating());
  EXPECT_EQ(f.fillTint(), 0);
  store->setIsBatchSelecting(true);
  EXPECT_FALSE(f.isAnimating());
  EXPECT_EQ(f.height(), 68);
  Settings::shared().remove(Appearance::kReduceMotionKey);
}

}  // namespace

// Editing capture times needs its sheet: until a module fills it the button stays disabled.
TEST_F(NativeGalleryFooterTest, TheTimeButtonWaitsForItsSheet) {
  bool sheetFilled = false;
  int edits = 0;
  // Built here instead of by makeFooter(), because it needs the extra canEditTime callback. It is
  // declared after the two variables its callbacks capture and is therefore destroyed before them.
  NativeGalleryFooter f(openStore(4), {.previewSelection = {},
                                       .revealSelection = {},
                                       .editTime = [&] { ++edits; },
                                       .canEditTime = [&] { return sheetFilled; }});
  store->setIsBatchSelecting(true);
  store->selectAllVisible();
  EXPECT_FALSE(f.editTimeButton().isEnabled());
  // The preview is enabled, so the selection is not what keeps the time button disabled.
  EXPECT_TRUE(f.previewButton().isEnabled());
  sheetFilled = true;
  // Changing the flag tells the footer nothing. The new selection is what makes it ask canEditTime
  // again.
  store->setSelection({store->stacks().front().stackId});
  EXPECT_TRUE(f.editTimeButton().isEnabled());
  f.editTimeButton().click();
  EXPECT_EQ(edits, 1);
}
