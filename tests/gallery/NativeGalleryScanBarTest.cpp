#include "gallery/GalleryScanScope.h"
#include "gallery/NativeGalleryScanBar.h"

#include "core/NativeFileWatcher.h"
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
  const struct {
    QString mode, folder, label, description, folderButton;
    int menuEntries;
  } cases[] = {
      {"full_mac", "", "个人照片", "扫描主文件夹，跳过隐藏文件夹与应用缓存", "选择文件夹…", 4},
      {"full_disk", "", "全盘用户文件", "扫描全盘用户文件，跳过应用缓存", "选择文件夹…", 4},
      {"custom", "/home/u/Pictures/Trip/", "Trip", "仅扫描此文件夹，自动跳过应用缓存", "更换文件夹…", 6},
      {"custom", "", "选择文件夹", "请先选择要扫描的文件夹", "更换文件夹…", 4},
      // A stored folder under another scope still offers the way back to it.
      {"full_mac", "/data/Trip", "个人照片", "扫描主文件夹，跳过隐藏文件夹与应用缓存", "选择文件夹…", 6},
      {"everything", "", "个人照片", "扫描主文件夹，跳过隐藏文件夹与应用缓存", "选择文件夹…", 4},
  };
  for (const auto& c : cases) {
    const GalleryScanScope scope{c.mode, c.folder};
    SCOPED_TRACE((c.mode + " " + c.folder).toStdString());
    EXPECT_EQ(scope.label(), c.label);
    EXPECT_EQ(scope.description(), c.description);
    EXPECT_EQ(scope.folderButtonTitle(), c.folderButton);
    EXPECT_EQ(scope.menuTooltip(), "当前扫描范围：" + c.label);
    const QStringList entries = scope.menuEntries();
    ASSERT_EQ(entries.size(), c.menuEntries);
    EXPECT_EQ(entries.mid(0, 4), QStringList({"个人照片（推荐）", "全盘用户文件", "", "选择文件夹…"}));
    if (c.menuEntries == 6) {
      EXPECT_EQ(entries[5], "只扫描：" + GalleryScanScope::lastPathComponent(c.folder));
    }
  }
}

class NativeGalleryScanBarTest : public GalleryPageFixture {
 protected:
  NativeGalleryScanBar& makeBar(NativeEngine& engine) {
    bar = std::make_unique<NativeGalleryScanBar>(engine, openStore(3));
    return *bar;
  }
  QAction* menuEntry(const QString& title) const {
    for (QAction* a : bar->scopeMenuButton().menu()->actions()) {
      if (a->text() == title) return a;
    }
    return nullptr;
  }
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
  EXPECT_EQ(b.descriptionText(), "扫描主文件夹，跳过隐藏文件夹与应用缓存");
  EXPECT_EQ(b.folderButton().text(), "选择文件夹…");

  menuEntry("全盘用户文件")->trigger();
  EXPECT_EQ(Settings::shared().stringValue("OrvaneScanMode"), "full_disk");
  EXPECT_EQ(b.descriptionText(), "扫描全盘用户文件，跳过应用缓存");
  EXPECT_TRUE(b.scopeMenuButton().text().contains("全盘用户文件"));
  // The menu's chevrons are a drawn symbol, not the Control-key glyph in the text.
  EXPECT_FALSE(b.scopeMenuButton().text().contains(QChar(0x2303)));
  const auto* chevron = b.scopeMenuButton().findChild<QLabel*>();
  ASSERT_TRUE(chevron);
  EXPECT_FALSE(chevron->pixmap().isNull());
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
  NativeFileWatcher::shared().start(fake.baseUrl());
  const QString folder = dir.path() + "/Trip";
  QDir().mkpath(folder);

  b.folderButton().click();
  ASSERT_TRUE(runUntil([] { return openPanel() != nullptr; }));
  openPanel()->reject();
  ASSERT_TRUE(runUntil([] { return !NativeOpenPanelHelper::isPresenting(); }));
  EXPECT_FALSE(Settings::shared().contains("OrvaneScanFolder"));
  EXPECT_EQ(scans(), 0);

  b.folderButton().click();
  ASSERT_TRUE(runUntil([] { return openPanel() != nullptr; }));
  QFileDialog* panel = openPanel();
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), "选择并扫描");
  panel->setDirectory(folder);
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

}  // namespace
