// The gap page over a real service: the footer's main button follows the selection, the
// opened group and the handed-over set; a set handed over while photos are selected asks first
// and keeps the open group's chip in the toolbar.
#include "GapStoreFixture.h"

#include "applephotos/ApplePhotoGapHeroCard.h"
#include "applephotos/ApplePhotoGridToolbar.h"
#include "applephotos/ApplePhotoGridView.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/ApplePhotoImportFooter.h"
#include "applephotos/ApplePhotoImportProgressBanner.h"
#include "applephotos/NativeApplePhotosView.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "design/Appearance.h"
#include "design/DSOdometerCounter.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QPushButton>

namespace {

class GapPageTest : public GapStoreFixture {};

// The empty state's subtitle wraps to two lines at its width; the page gives it their height,
// so neither line is cut at the top or the bottom.
TEST_F(GapPageTest, TheEmptyStateShowsItsWholeSubtitle) {
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  view.resize(1400, 860);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QLabel* subtitle = nullptr;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    if (label->isVisible() && label->text().startsWith("扫描系统相册图库后")) subtitle = label;
  }
  ASSERT_NE(subtitle, nullptr);
  EXPECT_GT(subtitle->heightForWidth(subtitle->width()), subtitle->fontMetrics().lineSpacing()) << "two lines";
  EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
}

TEST_F(GapPageTest, TheFooterImportsWhatTheUserLooksAt) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("A/p%1.jpg").arg(i)), 16, 12));
  ASSERT_TRUE(fixtures::writeFile(local("B/raw.NEF"), fixtures::jpeg(64, 48)));
  ASSERT_TRUE(fixtures::writeFile(local("B/raw2.NEF"), fixtures::jpeg(64, 48)));
  scanLocal();
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  view.resize(1200, 900);
  view.show();
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoading(); }));
  ApplePhotoImportFooter* footer = view.footer();
  auto* toolbar = view.findChild<ApplePhotoGridToolbar*>();
  // The progress banner's 停止 is a capsule of its own size at the banner's trailing end.
  {
    ApplePhotoImportProgressBanner banner(*store);
    banner.placeIn(QRect(0, 0, 900, 200));
    const QRect stop = banner.stopButton()->geometry();
    EXPECT_EQ(stop.width(), banner.stopButton()->sizeHint().width());
    EXPECT_NEAR(stop.right() + 1, banner.frame().right() - 12, 1);
  }

  // Nothing chosen: everything, in the footer and on the hero card, whose switch skips RAW files.
  EXPECT_EQ(footer->primaryButton()->text(), "全部导入 8 张");
  auto* hero = view.findChild<ApplePhotoGapHeroCard*>();
  EXPECT_EQ(hero->importButton()->text(), "全部导入 8 张");
  hero->rawSwitch()->click();
  EXPECT_TRUE(store->skipsRAW());
  EXPECT_EQ(hero->importButton()->text(), "全部导入 6 张");
  hero->rawSwitch()->click();
  EXPECT_FALSE(store->skipsRAW());
  EXPECT_TRUE(footer->importAllButton()->isHidden());
  // A group opened: the whole group, with import-all beside it.
  view.setMode(ApplePhotoGroupMode::Folder);
  view.openGroup("folder:" + tmp.filePath("Local/B"));
  EXPECT_EQ(footer->primaryButton()->text(), "整组导入 2 张");
  EXPECT_FALSE(footer->importAllButton()->isHidden());
  EXPECT_EQ(footer->statusLine(), "当前分组 2 张");
  // RAW files skipped: the selection of two RAW files takes none.
  view.toggleSelectAll();
  EXPECT_EQ(toolbar->selectionLabelText(), "2 张已选");
  // Select-all cross-fades the cards it turned; a single toggle turns its card at once.
  if (!Appearance::shared().reduceMotion()) {
    EXPECT_LT(view.grid()->selectionFadeShown(), 1);
    ASSERT_TRUE(runUntil([&] { return view.grid()->selectionFadeShown() == 1; }));
    view.toggleSelection(view.grid()->currentItemIDs().front());
    EXPECT_EQ(view.grid()->selectionFadeShown(), 1);
    view.toggleSelection(view.grid()->currentItemIDs().front());
  }
  store->setSkipsRAW(true);
  EXPECT_TRUE(view.selectedIDs().isEmpty());  // the switch empties the selection
  store->setSkipsRAW(false);
  view.toggleSelectAll();
  store->setSkipsRAW(true);
  view.openGroup("folder:" + tmp.filePath("Local/A"));
  view.toggleSelection(tmp.filePath("Local/A/p0.jpg"));
  EXPECT_EQ(footer->primaryButton()->text(), "导入选中 1 张");
  EXPECT_TRUE(footer->primaryButton()->isEnabled());
  // Opening the open group again keeps it open and empties the selection again.
  view.openGroup("folder:" + tmp.filePath("Local/A"));
  EXPECT_EQ(view.openedGroupId(), "folder:" + tmp.filePath("Local/A"));
  EXPECT_TRUE(view.selectedIDs().isEmpty());
  EXPECT_EQ(footer->primaryButton()->text(), "整组导入 6 张");
  view.closeGroup();
  store->setSkipsRAW(false);

  // A click on a card toggles it; the single import of a card runs at once (one clean photo).
  ApplePhotoGridView* grid = view.grid();
  ASSERT_GE(grid->currentItemIDs().size(), 1);
  const QString first = grid->currentItemIDs().front();
  grid->onToggleSelect(first);
  EXPECT_TRUE(view.selectedIDs().contains(first));
  EXPECT_EQ(footer->primaryButton()->text(), "导入选中 1 张");
  footer->primaryButton()->click();
  ASSERT_TRUE(runUntil([&] { return !store->isImporting() && !store->isPreparingPreflight() && store->lastImportJournal(); },
                       std::chrono::seconds(60)));
  EXPECT_EQ(store->lastImportJournal()->succeededCount(), 1);
  EXPECT_TRUE(view.selectedIDs().isEmpty());  // the imported photo left the list and the selection
  EXPECT_EQ(footer->primaryButton()->text(), "全部导入 7 张");
}

// A group card is a button for the pointer, the keyboard and assistive technologies; the
// open card stays open when clicked again, and its capsule is a control of its own.
TEST_F(GapPageTest, GroupCardsOpenTheirGroupAndStayOpen) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("A/p%1.jpg").arg(i)), 16, 12));
  ASSERT_TRUE(fixtures::writeJpeg(local("B/one.jpg"), 16, 12));
  scanLocal();
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  view.resize(1200, 900);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoading(); }));
  view.setMode(ApplePhotoGroupMode::Folder);
  const QString groupA = "folder:" + tmp.filePath("Local/A");
  ApplePhotoGroupCard* card = nullptr;
  for (ApplePhotoGroupCard* c : view.findChildren<ApplePhotoGroupCard*>()) {
    if (c->group().id == groupA) card = c;
  }
  ASSERT_NE(card, nullptr);
  const QPoint middle = card->cardRect().center().toPoint();

  QTest::mouseClick(card, Qt::LeftButton, {}, middle);
  EXPECT_EQ(view.openedGroupId(), groupA);
  // The group's chip comes into the grid's bar on its spring, fading in.
  auto* toolbar = view.findChild<ApplePhotoGridToolbar*>();
  ASSERT_TRUE(toolbar && toolbar->groupChipShown());
  if (!Appearance::shared().reduceMotion()) {
    EXPECT_LT(toolbar->scopeOpacity(), 1);
    ASSERT_TRUE(runUntil([&] { return toolbar->scopeOpacity() == 1; }));
  }
  view.toggleSelection(tmp.filePath("Local/A/p0.jpg"));
  QTest::mouseClick(card, Qt::LeftButton, {}, middle);
  EXPECT_EQ(view.openedGroupId(), groupA) << "the open card stays open";
  EXPECT_TRUE(view.selectedIDs().isEmpty()) << "and empties the selection again";
  EXPECT_TRUE(card->isSelected());

  // The capsule never opens the group, enabled or not.
  view.closeGroup();
  QSignalSpy imports(card, &ApplePhotoGroupCard::importRequested);
  card->setCanImport(false);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->importButtonRect().center().toPoint());
  EXPECT_TRUE(view.openedGroupId().isEmpty());
  EXPECT_EQ(imports.count(), 0);
  QAccessibleInterface* capsule = QAccessible::queryAccessibleInterface(card->importButton());
  ASSERT_NE(capsule, nullptr);
  EXPECT_EQ(capsule->text(QAccessible::Name), "整组导入 " + card->group().title + "，3 张");
  EXPECT_TRUE(capsule->state().disabled);

  // The keyboard: Return and Space open it once the card has the focus.
  card->setFocus();
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(view.openedGroupId(), groupA);
  view.closeGroup();
  QTest::keyClick(card, Qt::Key_Space);
  EXPECT_EQ(view.openedGroupId(), groupA);
  view.closeGroup();

  // Assistive technologies: a button named after the group, whose press opens it.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), card->group().title + "，3 张");
  ASSERT_NE(button->actionInterface(), nullptr);
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(runUntil([&] { return view.openedGroupId() == groupA; }));
}

// The hero's switch is the store's RAW setting; the import button turns a spinner while a run
// writes and is a stop button then.
TEST_F(GapPageTest, TheHeroFollowsTheStore) {
  ASSERT_TRUE(fixtures::writeJpeg(local("A/p.jpg"), 16, 12));
  ASSERT_TRUE(fixtures::writeFile(local("A/r.NEF"), fixtures::jpeg(64, 48)));
  scanLocal();
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoading(); }));
  auto* hero = view.findChild<ApplePhotoGapHeroCard*>();
  DSSwitch* raw = hero->rawSwitch();
  EXPECT_FALSE(raw->isChecked());
  store->setSkipsRAW(true);
  EXPECT_TRUE(raw->isChecked());
  QAccessibleInterface* switchAccess = QAccessible::queryAccessibleInterface(raw);
  ASSERT_NE(switchAccess, nullptr);
  EXPECT_TRUE(switchAccess->state().checkable);
  EXPECT_TRUE(switchAccess->state().checked);
  raw->click();
  EXPECT_FALSE(store->skipsRAW());
  EXPECT_EQ(hero->countView()->value(), 2);
  store->setSkipsRAW(true);  // the JPEG alone: small and clean, it runs at once

  // Every change the page sees during a run: busy and disabled switch exactly while importing.
  int mismatches = 0;
  bool sawImport = false;
  QObject::connect(store.get(), &NativeApplePhotosStore::changed, &view, [&] {
    sawImport = sawImport || store->isImporting();
    if (hero->importButton()->isBusy() != store->isImporting() || raw->isEnabled() == store->isImporting()) ++mismatches;
  });
  hero->importButton()->click();
  ASSERT_TRUE(runUntil([&] { return !store->isImporting() && !store->isPreparingPreflight() && store->lastImportJournal(); },
                       std::chrono::seconds(60)));
  EXPECT_TRUE(sawImport);
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(hero->importButton()->isBusy());
  EXPECT_EQ(store->lastImportJournal()->succeededCount(), 1);
  store->setSkipsRAW(false);
}

TEST_F(GapPageTest, ASetHandedOverWhilePhotosAreSelectedAsksFirst) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("A/p%1.jpg").arg(i)), 16, 12));
  scanLocal();
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoading(); }));
  view.setMode(ApplePhotoGroupMode::Folder);
  const QString groupA = "folder:" + tmp.filePath("Local/A");
  view.openGroup(groupA);
  view.toggleSelection(tmp.filePath("Local/A/p0.jpg"));

  auto& handoffs = CrossModuleHandoffCoordinator::shared();
  handoffs.dispatch(HandoffSource::burstKeptSet, HandoffTarget::applePhotos, "连拍", {tmp.filePath("Local/A/p1.jpg")});
  ASSERT_TRUE(view.pendingIncomingHandoff());
  auto* alert = view.findChild<QMessageBox*>("applePhotos.handoffAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "切换系统相册待导入范围？");
  EXPECT_EQ(alert->informativeText(), "当前正在扫描或导入系统相册图库。确认切换后将展示来自连拍的 1 项照片（不会自动开始导入）。");
  EXPECT_FALSE(store->activeHandoffToken());
  // "继续当前操作" withdraws the set.
  for (QAbstractButton* b : alert->buttons()) {
    if (b->text() == "继续当前操作") b->click();
  }
  EXPECT_FALSE(view.pendingIncomingHandoff());
  EXPECT_FALSE(handoffs.token(HandoffTarget::applePhotos));
  EXPECT_FALSE(view.selectedIDs().isEmpty());

  // Again, and this time loaded: the selection empties and the grid shows the set.
  handoffs.dispatch(HandoffSource::burstKeptSet, HandoffTarget::applePhotos, "连拍", {tmp.filePath("Local/A/p1.jpg")});
  alert = view.findChild<QMessageBox*>("applePhotos.handoffAlert");
  ASSERT_NE(alert, nullptr);
  for (QAbstractButton* b : alert->buttons()) {
    if (b->text() == "加载流转集合（1 张）") b->click();
  }
  ASSERT_TRUE(runUntil([&] { return store->handoffScopedItems().has_value() && !store->isResolvingHandoff(); }));
  EXPECT_TRUE(view.selectedIDs().isEmpty());
  EXPECT_EQ(view.grid()->currentItemIDs(), QStringList{tmp.filePath("Local/A/p1.jpg")});
  // The group opened before stays named in the toolbar, though the grid shows the set.
  auto* toolbar = view.findChild<ApplePhotoGridToolbar*>();
  EXPECT_TRUE(toolbar->groupChipShown());
  ASSERT_NE(store->group(groupA, ApplePhotoGroupMode::Folder), nullptr);
  EXPECT_EQ(toolbar->groupChipTitle(), store->group(groupA, ApplePhotoGroupMode::Folder)->title);
  EXPECT_EQ(view.footer()->primaryButton()->text(), "导入流转 1 张");
  EXPECT_TRUE(view.footer()->importAllButton()->isHidden());
  store->clearHandoffScope();
}

}  // namespace
