/*
 * Exercises the gallery's scan bar from the texts it shows down to the HTTP request it causes. The
 * first test checks the scope value on its own; the others build a bar over a store and an engine
 * taken from the fixture, drive its menu, buttons, file panel and search field, then look at
 * shared settings, the store's query and the requests the fake service recorded. A chosen scope
 * travels through two settings keys, OrvaneScanMode and OrvaneScanFolder, and the scan request
 * carries it. Panels and requests are asynchronous, so the tests wait with runUntil before they
 * assert.
 */
#include "gallery/GalleryScanScope.h"
#include "gallery/NativeGalleryScanBar.h"

#include "core/NativeFileWatcher.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/NativeOpenPanelHelper.h"

#include "GalleryPageFixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

TEST(GalleryScanScopeTest, LabelsDescriptionsAndMenuFollowTheStoredScope) {
  // Each row gives a stored mode and folder and the texts expected from them. The mode
  // "everything" is none of the known ones and reads like full_mac. A trailing slash does not
  // empty the label: "/home/u/Pictures/Trip/" still gives "Trip". A folder adds two menu entries
  // whatever the mode, so the count is 6 with one and 4 without.
  const struct {
    QString mode, folder, label, description, folderButton;
    int menuEntries;
  } cases[] = {
      {"full_mac", "", "个人照片", "扫描桌面、下载、文档、图片和系统相册", "选择文件夹…", 4},
      {"full_disk", "", "全盘用户文件", "扫描全盘用户文件，跳过应用缓存", "选择文件夹…", 4},
      {"custom", "/home/u/Pictures/Trip/", "Trip", "仅扫描此文件夹，自动跳过应用缓存", "更换文件夹…", 6},
      {"custom", "", "选择文件夹", "请先选择要扫描的文件夹", "更换文件夹…", 4},
      // A stored folder under another scope still offers the way back to it.
      {"full_mac", "/data/Trip", "个人照片", "扫描桌面、下载、文档、图片和系统相册", "选择文件夹…", 6},
      {"everything", "", "个人照片", "扫描桌面、下载、文档、图片和系统相册", "选择文件夹…", 4},
  };
  for (const auto& c : cases) {
    const GalleryScanScope scope{c.mode, c.folder};
    SCOPED_TRACE((c.mode + " " + c.folder).toStdString());
    EXPECT_EQ(scope.label(), c.label);
    EXPECT_EQ(scope.description(), c.description);
    EXPECT_EQ(scope.folderButtonTitle(), c.folderButton);
    EXPECT_EQ(scope.menuTooltip(), "当前扫描范围：" + c.label);
    const QStringList entries = scope.menuEntries();
    // The size is asserted, not merely expected, because entries[5] below would be out of range on
    // a shorter list.
    ASSERT_EQ(entries.size(), c.menuEntries);
    EXPECT_EQ(entries.mid(0, 4), QStringList({"个人照片（推荐）", "全盘用户文件", "", "选择文件夹…"}));
    if (c.menuEntries == 6) {
      EXPECT_EQ(entries[5], "只扫描：" + GalleryScanScope::lastPathComponent(c.folder));
    }
  }
}

class NativeGalleryScanBarTest : public GalleryPageFixture {
 protected:
  // Opens the store with the fixture's openStore before the bar is built on it. The bar stays
  // owned by the fixture, so the reference ends when bar is reset or replaced by another call.
  NativeGalleryScanBar& makeBar(NativeEngine& engine) {
    bar = std::make_unique<NativeGalleryScanBar>(engine, openStore(3));
    return *bar;
  }
  // Matches the visible text exactly and returns null when no entry has it. Callers that trigger
  // the result rely on the title being present.
  QAction* menuEntry(const QString& title) const {
    for (QAction* a : bar->scopeMenuButton().menu()->actions()) {
      if (a->text() == title) return a;
    }
    return nullptr;
  }
  // The panel is a top-level window rather than a child of the bar, so it is searched for among
  // the application's widgets. Hidden dialogs are skipped, since a dismissed one may still exist;
  // null means none is on screen.
  static QFileDialog* openPanel() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    }
    return nullptr;
  }
  int scans() const { return fake.count("POST", "api/scan/start"); }

  std::unique_ptr<NativeGalleryScanBar> bar;
};

TEST_F(NativeGalleryScanBarTest, ChoosingAScopeOnlyStoresItAndTheStartButtonScansIt) {
  NativeGalleryScanBar& b = makeBar(readyEngine());
  EXPECT_EQ(b.descriptionText(), "扫描桌面、下载、文档、图片和系统相册");
  EXPECT_EQ(b.folderButton().text(), "选择文件夹…");

  // Triggering the action stores the scope and refreshes the texts synchronously: the checks that
  // follow run before any event is processed.
  menuEntry("全盘用户文件")->trigger();
  EXPECT_EQ(Settings::shared().stringValue("OrvaneScanMode"), "full_disk");
  EXPECT_EQ(b.descriptionText(), "扫描全盘用户文件，跳过应用缓存");
  // The button's text is the short label alone: its dot and chevrons are drawn.
  EXPECT_EQ(b.scopeMenuButton().text(), "全盘用户文件");
  QCoreApplication::processEvents();
  EXPECT_EQ(scans(), 0);

  b.startButton().click();
  ASSERT_TRUE(runUntil([&] { return scans() == 1; }));
  const QJsonObject body = lastBody("POST", "api/scan/start");
  EXPECT_EQ(body.value("scan_mode").toString(), "full_disk");
  EXPECT_EQ(body.value("folder_path").toString(), "");
  EXPECT_TRUE(body.value("include_disk_images").toBool());
}

TEST_F(NativeGalleryScanBarTest, AChosenFolderIsStoredWatchedAndScannedAndACancelChangesNothing) {
  NativeGalleryScanBar& b = makeBar(readyEngine());
  // The shared watcher is pointed at the fake service, so that registering the chosen folder
  // arrives there and can be counted below.
  NativeFileWatcher::shared().start(fake.baseUrl());
  const QString folder = dir.path() + "/Trip";
  QDir().mkpath(folder);

  b.folderButton().click();
  ASSERT_TRUE(runUntil([] { return openPanel() != nullptr; }));
  openPanel()->reject();
  // Waits for the helper to finish with the rejected panel before the button is clicked again;
  // otherwise the second click could meet a panel that is still being presented.
  ASSERT_TRUE(runUntil([] { return !NativeOpenPanelHelper::isPresenting(); }));
  EXPECT_FALSE(Settings::shared().contains("OrvaneScanFolder"));
  EXPECT_EQ(scans(), 0);

  b.folderButton().click();
  ASSERT_TRUE(runUntil([] { return openPanel() != nullptr; }));
  QFileDialog* panel = openPanel();
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), "选择并扫描");
  const auto* message = panel->findChild<QLabel*>("openPanel.message");
  ASSERT_TRUE(message);  // in the panel, not a tooltip nobody sees
  EXPECT_EQ(message->text(), "仅扫描并建立索引，不改动原文件。");
  panel->setDirectory(folder);
  // accept() is a protected slot of QFileDialog, so it is invoked by name through the meta-object.
  // With the directory set to the new folder and nothing else selected, that folder is the result.
  QMetaObject::invokeMethod(panel, "accept");
  ASSERT_TRUE(runUntil([&] { return scans() == 1; }));
  EXPECT_EQ(Settings::shared().stringValue("OrvaneScanMode"), "custom");
  EXPECT_EQ(Settings::shared().stringValue("OrvaneScanFolder").toStdString(), folder.toStdString());
  EXPECT_EQ(lastBody("POST", "api/scan/start").value("folder_path").toString().toStdString(), folder.toStdString());
  EXPECT_EQ(lastBody("POST", "api/scan/start").value("scan_mode").toString(), "custom");
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/watcher/roots/register") >= 1; }));
  EXPECT_EQ(lastBody("POST", "api/watcher/roots/register").value("label").toString().toStdString(), "Trip");
  EXPECT_EQ(b.folderButton().text(), "更换文件夹…");
  EXPECT_NE(menuEntry("只扫描：Trip"), nullptr);
}

TEST_F(NativeGalleryScanBarTest, ACustomScopeWithoutFolderAsksForOneInsteadOfScanning) {
  // The mode is stored before the bar is made, so the bar starts with a custom scope and no
  // folder. startScanNow() then has nothing to scan and opens the panel; rejecting it must not
  // fall back to another scope.
  Settings::shared().setValue("OrvaneScanMode", "custom");
  NativeGalleryScanBar& b = makeBar(readyEngine());
  EXPECT_EQ(b.descriptionText(), "请先选择要扫描的文件夹");
  b.startScanNow();
  ASSERT_TRUE(runUntil([] { return openPanel() != nullptr; }));
  openPanel()->reject();
  ASSERT_TRUE(runUntil([] { return !NativeOpenPanelHelper::isPresenting(); }));
  EXPECT_EQ(scans(), 0);
}

TEST_F(NativeGalleryScanBarTest, WhileTheServiceStartsNothingScansOrSearches) {
  NativeGalleryScanBar& b = makeBar(startingEngine());
  EXPECT_FALSE(b.startButton().isEnabled());
  ASSERT_NE(b.startButton().graphicsEffect(), nullptr);
  // Calls the methods directly, since a disabled button would swallow a click. This shows that the
  // methods check the engine's state themselves and do not lean on the disabled button.
  b.startScanNow();
  b.setSearchText("cat");
  b.submitSearch();
  QCoreApplication::processEvents();
  EXPECT_EQ(scans(), 0);
  EXPECT_EQ(store->query(), "");
}

TEST_F(NativeGalleryScanBarTest, SearchRunsOnReturnAndEndsWhenTheFieldEmpties) {
  NativeGalleryScanBar& b = makeBar(readyEngine());
  fake.on("GET", "api/search", page(1));
  EXPECT_EQ(b.searchField().placeholderText(), "搜照片、时间或设备");

  b.setSearchText("  2024 ");
  EXPECT_EQ(store->query(), "");  // typing alone does not search
  b.submitSearch();
  EXPECT_EQ(store->query(), "2024");
  EXPECT_EQ(b.searchText(), "  2024 ");  // the field keeps what was typed

  b.searchField().clear();  // deleting by hand ends the search at once
  EXPECT_EQ(store->query(), "");

  // Only spaces: the search ends; with none active the field keeps its spaces.
  b.setSearchText("x");
  // A query must be active for the next step: submitting three spaces ends the query "x", and that
  // ending is what empties the field. The same three spaces submitted later find no query to end,
  // so they stay.
  b.submitSearch();
  b.setSearchText("   ");
  b.submitSearch();
  EXPECT_EQ(store->query(), "");
  EXPECT_EQ(b.searchText(), "");  // emptied along with the library's search
  b.setSearchText("   ");
  b.submitSearch();
  EXPECT_EQ(b.searchText(), "   ");

  // Whatever ends the library's search empties the field.
  b.setSearchText("dog");
  b.submitSearch();
  store->clearSearch();
  EXPECT_EQ(b.searchText(), "");

  settle();
  store->setPhotographyOnly(true);
  EXPECT_EQ(b.searchField().placeholderText(), "搜摄影作品、时间或设备");
}

// The description is cut in the middle at the width the bar leaves it, again as the bar
// resizes; the menu keeps its label whole while the description can give way.
TEST_F(NativeGalleryScanBarTest, ANarrowBarCutsTheDescriptionInTheMiddle) {
  Settings::shared().setValue("OrvaneScanMode", "full_disk");
  NativeGalleryScanBar& b = makeBar(readyEngine());
  // At 1400 pixels the description fits whole; at 760 it has to be cut. Events are processed after
  // each resize so that the layout has handed the label its new width before it is read.
  b.resize(1400, 46);
  b.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(b.descriptionLabel().isElided());
  EXPECT_EQ(b.descriptionLabel().text(), "扫描全盘用户文件，跳过应用缓存");

  b.resize(760, 46);
  QCoreApplication::processEvents();
  ASSERT_TRUE(b.descriptionLabel().isElided());
  const QString shown = b.descriptionLabel().text();
  // U+2026 is the ellipsis. It must be inside the text and at neither end, which tells a middle
  // cut from a cut on the left or right.
  EXPECT_TRUE(shown.contains(QChar(0x2026)) && !shown.endsWith(QChar(0x2026)) && !shown.startsWith(QChar(0x2026)))
      << shown.toStdString();
  EXPECT_LE(b.descriptionLabel().fontMetrics().horizontalAdvance(shown), b.descriptionLabel().width());
  EXPECT_EQ(b.descriptionLabel().accessibleName(), "扫描全盘用户文件，跳过应用缓存");
  EXPECT_GE(b.scopeMenuButton().width(), b.scopeMenuButton().sizeHint().width());
}

// A search the saved library kept shows in the field when the bar is made.
TEST_F(NativeGalleryScanBarTest, TheFieldShowsTheLibrarysSearch) {
  // Called for the engine and store it sets up. The search then runs on that store, and a second
  // bar over the same pair has to pick the text up while being constructed.
  makeBar(readyEngine());
  fake.on("GET", "api/search", page(1));
  store->search("夜景");
  settle();
  const NativeGalleryScanBar again(*engine, *store);
  EXPECT_EQ(again.searchText(), "夜景");
}

}  // namespace
