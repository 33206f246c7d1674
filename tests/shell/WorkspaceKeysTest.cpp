#include "RootViewFixture.h"

#include "shell/NativePresenter.h"
#include "shell/NativeQuickLook.h"
#include "shell/NativeSheet.h"
#include "shell/NativeWorkspaceDeck.h"
#include "shell/WorkspaceModules.h"

#include "bursts/NativeBurstsTableView.h"
#include "bursts/NativeBurstsView.h"
#include "cull/CullViewSlots.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryPage.h"
#include "gallery/NativeGalleryScreen.h"
#include "gallery/NativeGalleryView.h"
#include "gallery/NativeQuickLookVisibility.h"
#include "map/NativeMapCanvas.h"
#include "map/NativePhotoMapView.h"
#include "WindowKeys.h"

#include <QApplication>
#include <QTest>

namespace {

// The whole window with every workspace the program has, each built once and alive in the deck,
// over a scripted service. Keys go in as the window system sends them: to the window that has
// the keyboard, which hands them to its focus widget.
class WorkspaceKeysTest : public RootViewFixture {
 protected:
  void SetUp() override {
    RootViewFixture::SetUp();
    WorkspaceModules::registerAll(registry, CullViewSlots::shared());
    // No first-run guide and no tour over the pages.
    Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
    for (NativeTab tab : NativeTabs::allCases()) TabTourProgress::markSeen(tab);
    makeRoot();
    showReady();
    for (NativeTab tab : NativeTabs::allCases()) show(tab);
    show(NativeTab::gallery);
  }
  void TearDown() override {
    for (NativeTab tab : NativeTabs::allCases()) Settings::shared().remove(TabTourProgress::key(tab));
    RootViewFixture::TearDown();
  }

  void activate(QWidget* window) {
    ASSERT_TRUE(WindowKeys::activate(*window));
  }
  // The tab on screen, its switch settled, the main window with the keyboard.
  void show(NativeTab tab) {
    root->selectTab(tab);
    drainEvents();
    ASSERT_EQ(root->deck()->currentTab(), tab);
    activate(root.get());
  }
  void press(Qt::Key key, QWidget* window = nullptr) {
    QTest::keyClick((window ? window : root.get())->windowHandle(), key);
    QApplication::processEvents();
  }
  QWidget* page(NativeTab tab) const { return root->deck()->hostedView(tab); }
  GalleryCollectionView& grid() const {
    return qobject_cast<NativeGalleryPage*>(page(NativeTab::gallery))->screen().grid().collectionView();
  }
  NativeQuickLook& quickLook() const { return root->presenter().quickLook(); }
  const GalleryStack& stack(int i) const { return root->gallery().stacks()[size_t(i)]; }
};

// The gallery's Space opens quick look of the card it last had in focus, in the gallery alone:
// in every other workspace, with the gallery alive behind it, Space and Escape leave it shut.
TEST_F(WorkspaceKeysTest, SpaceAndEscapeActOnlyInTheWorkspaceOnScreen) {
  ASSERT_EQ(root->deck()->hostedCount(), int(NativeTabs::allCases().size()));
  grid().keyboardFocusIndex = 2;
  for (NativeTab tab : NativeTabs::allCases()) {
    if (tab == NativeTab::gallery) continue;
    SCOPED_TRACE(NativeTabs::rawValue(tab).toStdString());
    show(tab);
    press(Qt::Key_Space);
    press(Qt::Key_Escape);
    EXPECT_FALSE(quickLook().request().has_value());
    EXPECT_FALSE(NativeQuickLookVisibility::isPresented);
    // Whatever the page opened over itself goes before the next one.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != root.get() && top->isVisible() && qobject_cast<QDialog*>(top)) static_cast<QDialog*>(top)->reject();
    }
    drainEvents();
  }
  show(NativeTab::gallery);
  grid().keyboardFocusIndex = 2;
  press(Qt::Key_Space);
  ASSERT_TRUE(quickLook().request().has_value());
  EXPECT_EQ(quickLook().request()->stackId, stack(2).stackId);
  ASSERT_TRUE(runUntil([&] { return quickLook().hasMonitor(); }));
  press(Qt::Key_Escape);
  EXPECT_FALSE(quickLook().request().has_value());
}

// Escape belongs to the top-most layer: with a sheet over quick look over the gallery, the
// sheet's keys are its own (its arrows step nothing behind it, its Escape closes it alone), and
// the next Escape in the main window closes quick look.
TEST_F(WorkspaceKeysTest, EscapeClosesOnlyTheTopMostLayer) {
  root->presenter().presentQuickLook(stack(3));
  ASSERT_TRUE(runUntil([&] { return quickLook().hasMonitor(); }));
  root->presenter().presentSheet(QStringLiteral("keys.sheet"));
  NativeSheet* sheet = root->presenter().sheet(QStringLiteral("keys.sheet"));
  ASSERT_NE(sheet, nullptr);
  activate(sheet);
  press(Qt::Key_Right, sheet);
  EXPECT_EQ(quickLook().request()->stackId, stack(3).stackId);
  press(Qt::Key_Escape, sheet);
  ASSERT_TRUE(runUntil([&] { return !root->presenter().sheet(QStringLiteral("keys.sheet")); }));
  EXPECT_TRUE(quickLook().request().has_value());
  EXPECT_TRUE(NativeQuickLookVisibility::isPresented);
  activate(root.get());
  press(Qt::Key_Escape);
  EXPECT_FALSE(quickLook().request().has_value());
}

// A workspace that comes on screen has the keyboard in its main list, grid or map: back in the
// gallery by the sidebar, the grid's arrows work without a click.
TEST_F(WorkspaceKeysTest, AWorkspaceComingOnScreenHasTheKeyboardInItsList) {
  show(NativeTab::map);
  auto* map = qobject_cast<NativePhotoMapView*>(page(NativeTab::map));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), &map->canvas().mapView());
  show(NativeTab::bursts);
  auto* bursts = qobject_cast<NativeBurstsView*>(page(NativeTab::bursts));
  ASSERT_NE(bursts, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), &bursts->table());
  show(NativeTab::gallery);
  ASSERT_EQ(QApplication::focusWidget(), &grid());
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  ASSERT_TRUE(grid().keyboardFocusIndex.has_value());
  EXPECT_EQ(root->gallery().selectedIDs(), QSet<QString>{stack(*grid().keyboardFocusIndex).stackId});
}

}  // namespace
