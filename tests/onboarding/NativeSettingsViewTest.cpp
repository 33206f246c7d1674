/*
 * Exercises the settings window tab by tab: outside services, cull keys, guide and tours, system
 * status, and quick applications. The fixture gives the view a fake service, real .desktop files,
 * a key store and a launcher store, and each test compares what the page shows with what those
 * stores or the shared settings hold. Settings outlive a single test, so keys are removed before
 * or after use. Most pages are rebuilt when the model changes, and page<>() and labelText() let
 * pending events run first and then read the page now on show.
 */
#include "OnboardingFixture.h"

#include "onboarding/NativeOnboardingView.h"
#include "onboarding/NativeSettingsModel.h"
#include "onboarding/NativeSettingsView.h"
#include "onboarding/SettingsGuidePage.h"
#include "onboarding/SettingsKeyCap.h"
#include "onboarding/SettingsKeyboardPage.h"
#include "onboarding/SettingsOnlinePage.h"
#include "onboarding/SettingsShortcutRow.h"
#include "onboarding/SettingsShortcutsPage.h"
#include "onboarding/SettingsSystemPage.h"

#include <QPushButton>
#include "onboarding/TabTourProgress.h"

#include "core/NativeTab.h"
#include "core/NotificationHub.h"
#include "cull/CullShortcutCapture.h"
#include "cull/CullShortcutSettings.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSwitch.h"
#include "design/DSThemePreviewSelector.h"
#include "design/ToneLabel.h"
#include "launcher/NativeAppLauncherStore.h"
#include "map/GPSRouteInterpolator.h"

#include "ManualClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Builds the window on its own stores so that a test can change a store directly and watch the
// page follow, or use the page and read the store.
class NativeSettingsViewTest : public OnboardingFixture {
 protected:
  // The order matters: settings are cleared before the stores are made, the applications answer is
  // in place before the launcher is, and both stores exist before the view that is handed them.
  void SetUp() override {
    OnboardingFixture::SetUp();
    for (const QString& key : {CullShortcutSettings::kSettingsKey, NativeAppLauncherStore::kShortcutPathsKey,
                               Appearance::kModeKey}) {
      Settings::shared().remove(key);
    }
    for (NativeTab tab : NativeTabs::allCases()) Settings::shared().remove(TabTourProgress::key(tab));
    appsFolder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(appsFolder);
    QJsonArray apps;
    // Four applications are installed but the quick bar shows three by default, which leaves
    // viewer3 free to be added in a test.
    for (int i = 0; i < 4; ++i) {
      const QString path = entry(appsFolder, QString("viewer%1").arg(i));
      apps.append(QJsonObject{{"id", path}, {"name", QString("viewer%1").arg(i)}, {"abbr", "vi"},
                              {"bundle_path", path}, {"theme_color", "#3366CC"}});
    }
    fake.on("GET", "api/macos/apps", {200, QJsonDocument(QJsonObject{{"apps", apps}}).toJson()});
    keys = std::make_unique<CullShortcutSettings>();
    launcher = std::make_unique<NativeAppLauncherStore>(fake.baseUrl(), clock);
    view = std::make_unique<NativeSettingsView>(*engine, dependencies(), *keys, *launcher);
    view->show();
    QApplication::setActiveWindow(view.get());
    // Later tests send key clicks to this window, so it has to be active before they begin.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }
  // The view goes first, while the stores and the engine it was given still exist. The appearance
  // and cull keys are then removed so that later tests start from the defaults.
  void TearDown() override {
    view.reset();
    Settings::shared().remove(Appearance::kModeKey);
    Settings::shared().remove(CullShortcutSettings::kSettingsKey);
    OnboardingFixture::TearDown();
  }
  // Writes a minimal entry file and returns its path. EXPECT is used because the ASSERT macros
  // cannot appear in a function that returns a value. The file is closed when the QFile goes out
  // of scope.
  static QString entry(const QString& folder, const QString& name) {
    const QString path = folder + "/" + name + ".desktop";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\nMimeType=image/jpeg;\n");
    return path;
  }
  // Runs the waiting events first, since a rebuild may be pending, and gives null if another tab's
  // page is on show. The pointer holds only until the next rebuild.
  template <class Page>
  Page* page() {
    drainEvents();
    return qobject_cast<Page*>(view->page());
  }
  // Looks only inside the current page. An absent label reads as empty, so a check for empty text
  // also passes when the label is not there.
  QString labelText(const char* name) {
    drainEvents();
    auto* label = view->page()->findChild<QLabel*>(name);
    return label ? label->text() : QString();
  }
  // The names as the quick bar orders them. Stored entries that are not installed do not appear
  // here, unlike in shortcutPaths().
  QStringList shown() const {
    QStringList names;
    for (const auto& app : launcher->apps()) names << app.name;
    return names;
  }

  ManualClock clock;
  QString appsFolder;
  std::unique_ptr<CullShortcutSettings> keys;
  std::unique_ptr<NativeAppLauncherStore> launcher;
  // Declared after the stores it is handed, because members are destroyed in reverse order.
  std::unique_ptr<NativeSettingsView> view;
};

TEST_F(NativeSettingsViewTest, OneFixedWindowWhoseTabsEachBuildTheirOwnPage) {
  // With nothing to report, a fixed fallback text is shown. Otherwise the version and the build
  // are joined.
  EXPECT_EQ(NativeSettingsView::versionText("", ""), "7D.9 · Build 30");
  EXPECT_EQ(NativeSettingsView::versionText("0.1.0", "ad7fc76"), "0.1.0 · Build ad7fc76");
  EXPECT_TRUE(page<SettingsShortcutsPage>());
  for (SettingsTab tab :
       {SettingsTab::keyboard, SettingsTab::onboarding, SettingsTab::system, SettingsTab::online, SettingsTab::shortcuts}) {
    // The loop leaves the first tab and ends on it, so the check after it shows that returning
    // builds the right page again.
    view->selectTab(tab);
    drainEvents();
    EXPECT_EQ(view->size(), NativeSettingsView::kSize);
    // The enum values double as positions in the tab bar, so reordering one without the other
    // breaks this.
    EXPECT_EQ(view->tabBar()->selectedIndex(), int(tab));
  }
  EXPECT_TRUE(page<SettingsShortcutsPage>());
  // An unknown name gives no tab rather than some default one.
  EXPECT_FALSE(SettingsTabs::fromRaw("general"));
  EXPECT_EQ(SettingsTabs::fromRaw("system"), SettingsTab::system);
  EXPECT_EQ(SettingsTabs::fromRaw("online"), SettingsTab::online);
}

// Each outside source is switched on here and given its address; an address it cannot use is
// refused where it was typed and never stored, and the line under each source says where its
// requests would go.
TEST_F(NativeSettingsViewTest, TheOutsideServicesTabSwitchesSourcesOnAndRefusesAddressesItCannotUse) {
  using Sources = OutsideSources;
  view->selectTab(SettingsTab::online);
  auto* online = page<SettingsOnlinePage>();
  ASSERT_TRUE(online);
  EXPECT_TRUE(labelText("settings.online.privacy").contains("不会有任何请求离开这台电脑"));
  // All four sources must start switched off, each saying that no request will be sent.
  for (Sources::Kind kind : {Sources::Kind::mapTiles, Sources::Kind::placeSearch, Sources::Kind::routes,
                             Sources::Kind::landmarks}) {
    ASSERT_TRUE(online->switchFor(kind));
    EXPECT_FALSE(online->switchFor(kind)->isChecked());
    EXPECT_EQ(online->statusFor(kind)->text(), "已关闭：不会发出任何请求。");
  }
  // setText() alone does not emit editingFinished, so the signal is sent by hand, as leaving the
  // field would do.
  auto type = [](QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->editingFinished();
  };
  QLineEdit* tiles = online->fieldFor(Sources::kMapTilesTemplate);
  // This address has no scheme, so the problem label appears and the setting is not written.
  type(tiles, "127.0.0.1:9/tiles/{z}/{x}/{y}.png");
  EXPECT_TRUE(online->problemFor(Sources::kMapTilesTemplate)->isVisibleTo(online));
  EXPECT_FALSE(Settings::shared().contains(Sources::kMapTilesTemplate));
  type(tiles, "http://127.0.0.1:9/tiles/{z}/{x}.png");
  EXPECT_FALSE(Settings::shared().contains(Sources::kMapTilesTemplate)) << "no {y}";
  // The surrounding spaces are dropped before the address is checked and stored.
  type(tiles, " http://127.0.0.1:9/tiles/{z}/{x}/{y}.png ");
  EXPECT_FALSE(online->problemFor(Sources::kMapTilesTemplate)->isVisibleTo(online));
  EXPECT_EQ(Settings::shared().stringValue(Sources::kMapTilesTemplate), "http://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
  online->switchFor(Sources::Kind::mapTiles)->click();
  EXPECT_TRUE(Sources::isOn(Sources::Kind::mapTiles));
  // The status names the host alone, without port or path.
  EXPECT_EQ(online->statusFor(Sources::Kind::mapTiles)->text(), "已开启：请求发往 127.0.0.1。");

  online->switchFor(Sources::Kind::routes)->click();
  // On without an address is a state of its own: the switch holds, but the line says that no
  // request will go out.
  EXPECT_EQ(online->statusFor(Sources::Kind::routes)->text(), "已开启，但还没有可用的地址，所以不会发出请求。");
  type(online->fieldFor(Sources::kRouterBase), "ftp://127.0.0.1/osrm");
  // A router is configured only when the switch is on and the address is usable. Here the switch
  // is on and the ftp scheme is refused.
  EXPECT_FALSE(GPSRouteInterpolator::configuredRouter());
  type(online->fieldFor(Sources::kRouterBase), "http://127.0.0.1:9/osrm");
  EXPECT_EQ(GPSRouteInterpolator::configuredRouter(), QUrl("http://127.0.0.1:9/osrm"));
  online->switchFor(Sources::Kind::routes)->click();
  EXPECT_FALSE(GPSRouteInterpolator::configuredRouter()) << "off again: the address stays, unused";
  EXPECT_EQ(online->fieldFor(Sources::kRouterBase)->text(), "http://127.0.0.1:9/osrm");

  // Cleared, the address goes; switched on elsewhere, the page follows.
  type(tiles, "");
  EXPECT_FALSE(Settings::shared().contains(Sources::kMapTilesTemplate));
  // Written to the settings directly, not through the page. The switch read next belongs to the
  // same page object, so it is updated in place.
  Settings::shared().setValue(Sources::kLandmarksSwitch, true);
  EXPECT_TRUE(online->switchFor(Sources::Kind::landmarks)->isChecked());
  // These keys were set here and would otherwise leak into other tests. The tile template is not
  // listed because clearing its field has already removed it.
  for (const QString& key : {Sources::kMapTilesSwitch, Sources::kRoutesSwitch, Sources::kRouterBase, Sources::kLandmarksSwitch}) {
    Settings::shared().remove(key);
  }
}

TEST_F(NativeSettingsViewTest, ACullKeyIsRecordedRefusedWhenTakenAndResetToTheDefaults) {
  view->selectTab(SettingsTab::keyboard);
  auto* keyboard = page<SettingsKeyboardPage>();
  // One cap for each cull action, with the pick key first.
  ASSERT_EQ(keyboard->caps().size(), 11);
  EXPECT_EQ(keyboard->caps()[0]->text(), "P");
  keyboard->caps()[0]->click();
  EXPECT_TRUE(CullShortcutCapture::isRecording());
  // Starting a recording rebuilds the page, so the old cap must not be used any more.
  keyboard = page<SettingsKeyboardPage>();
  EXPECT_EQ(keyboard->caps()[0]->text(), "按下新键");
  EXPECT_EQ(labelText("settings.recordingStatus"), "正在录制：请按下新的单个字母或数字键，Esc 取消。");

  QTest::keyClick(view.get(), Qt::Key_X);  // the reject key
  EXPECT_EQ(labelText("settings.recordingStatus"), "这个键已被“标记淘汰”使用，请换一个。");
  // A refused key leaves the recording running. That is why the next key, K, can still be taken
  // without another click on the cap.
  QTest::keyClick(view.get(), Qt::Key_F1);
  EXPECT_EQ(labelText("settings.recordingStatus"), "只支持单个字母或数字键。按 Esc 取消。");
  // Shift is disregarded: the key is stored as a lower-case "k" and shown on the cap as "K".
  QTest::keyClick(view.get(), Qt::Key_K, Qt::ShiftModifier);
  EXPECT_EQ(keys->key(CullShortcutAction::pick), "k");
  EXPECT_FALSE(CullShortcutCapture::isRecording());
  keyboard = page<SettingsKeyboardPage>();
  EXPECT_EQ(keyboard->caps()[0]->text(), "K");
  EXPECT_TRUE(labelText("settings.recordingStatus").isEmpty());
  // The stored value is a map from action name to key.
  EXPECT_EQ(Settings::shared().value(CullShortcutSettings::kSettingsKey).toMap().value("pick").toString(), "k");

  // A recording ends with a change of tab, without a change of key.
  page<SettingsKeyboardPage>()->caps()[1]->click();
  view->selectTab(SettingsTab::system);
  EXPECT_FALSE(CullShortcutCapture::isRecording());
  view->selectTab(SettingsTab::keyboard);
  // Resets the pick key that was changed to K above. The second cap's broken-off recording has
  // left nothing to undo.
  page<SettingsKeyboardPage>()->resetButton()->click();
  EXPECT_EQ(keys->key(CullShortcutAction::pick), "p");
}

// A key cap is reached with Tab and Space starts the recording as a click does; the page made
// anew for the recording keeps the keyboard on that cap, which eases into its orange look on a
// spring instead of snapping, and out of it again when the recording stops.
TEST_F(NativeSettingsViewTest, AKeyCapEasesIntoAndOutOfRecordingAndKeepsTheKeyboard) {
  view->selectTab(SettingsTab::keyboard);
  auto* keyboard = page<SettingsKeyboardPage>();
  SettingsKeyCap* cap = keyboard->caps()[2];
  EXPECT_TRUE(cap->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(cap->recordingAmount(), 0);
  cap->setFocus(Qt::TabFocusReason);
  // Sent through the window handle so that Space reaches whichever widget has the focus, which is
  // the cap.
  QTest::keyClick(view->windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(CullShortcutCapture::isRecording());
  keyboard = page<SettingsKeyboardPage>();
  // This is a new cap on a rebuilt page, so keeping the focus and the animation takes a deliberate
  // hand-over from the old one.
  cap = keyboard->caps()[2];
  EXPECT_TRUE(cap->isRecording());
  EXPECT_TRUE(cap->hasFocus()) << "the keyboard stays on the cap";
  EXPECT_LT(cap->recordingAmount(), 0.9) << "eases in, not at once";
  ASSERT_TRUE(runUntil([&] { return cap->recordingAmount() > 0.999; }));
  EXPECT_EQ(keyboard->caps()[3]->recordingAmount(), 0) << "the other caps stay as they were";

  QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
  ASSERT_FALSE(CullShortcutCapture::isRecording());
  keyboard = page<SettingsKeyboardPage>();
  cap = keyboard->caps()[2];
  EXPECT_FALSE(cap->isRecording());
  // The page is new once more, yet its cap does not start at 0: it takes over the orange look and
  // fades from there.
  EXPECT_GT(cap->recordingAmount(), 0.1) << "eases out";
  ASSERT_TRUE(runUntil([&] { return cap->recordingAmount() < 0.001; }));
}

TEST_F(NativeSettingsViewTest, TheGuideTabSwitchesReplaysAndResetsTheTours) {
  Settings::shared().setValue(NativeSettingsModel::kOnboardingCompletedKey, true);
  // Four of the nine tours are marked as seen, which gives the 4/9 in the status line.
  for (NativeTab tab : {NativeTab::gallery, NativeTab::cull, NativeTab::map, NativeTab::review}) {
    TabTourProgress::markSeen(tab);
  }
  view->selectTab(SettingsTab::onboarding);
  EXPECT_EQ(labelText("settings.guideStatus"), "当前状态：已完成（下次启动不自动弹出；已查看 4/9 个页内提示）");
  int resets = 0;
  QObject context;
  NotificationHub::shared().observe(Notifications::TabTourReset, &context, [&](const QVariantMap&) { ++resets; });
  page<SettingsGuidePage>()->resetButton()->click();
  drainEvents();
  // One reset sends a single notification for all tours, not one for each.
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::gallery));
  EXPECT_EQ(labelText("settings.tourResetNotice"), "已重置全部 9 个工作区的首次提示，回到主窗口后会重新显示。");
  EXPECT_EQ(labelText("settings.guideStatus"), "当前状态：已完成（下次启动不自动弹出；已查看 0/9 个页内提示）");

  // The box is the inverse of the stored key: ticking it stores "completed" as false, and the
  // earlier reset notice disappears.
  page<SettingsGuidePage>()->showAtLaunch()->setChecked(true);
  EXPECT_FALSE(Settings::shared().boolValue(NativeSettingsModel::kOnboardingCompletedKey, true));
  EXPECT_TRUE(labelText("settings.tourResetNotice").isEmpty());
  page<SettingsGuidePage>()->resetButton()->click();
  // The same reset now gives another notice, because with the guide pending the tours wait until
  // it has been completed.
  EXPECT_EQ(labelText("settings.tourResetNotice"), "已重置全部 9 个工作区的首次提示；完成新手引导后进入各工作区将重新显示。");

  page<SettingsGuidePage>()->replayButton()->click();
  ASSERT_TRUE(runUntil([&] { return view->guideSheet() && view->guideSheet()->isVisible(); }));
  auto* guide = view->guideSheet()->findChild<NativeOnboardingView*>();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->page(), 0);
  guide->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return !view->guideSheet(); }));
  // Skipping the replayed guide counts as completing it, so the key that the box had set to false
  // is true again.
  EXPECT_TRUE(Settings::shared().boolValue(NativeSettingsModel::kOnboardingCompletedKey, false));
  EXPECT_TRUE(labelText("settings.guideStatus").startsWith("当前状态：已完成"));
}

TEST_F(NativeSettingsViewTest, TheSystemTabSwitchesTheAppearanceAtOnceAndShowsTheServiceAndPermissions) {
  view->selectTab(SettingsTab::system);
  EXPECT_EQ(labelText("settings.fdaValue"), "服务启动中（暂未检查）");
  EXPECT_EQ(labelText("settings.serviceLine"), fake.baseUrl().toString() + " · 未就绪");
  // A page is built anew whenever the model changes: fetched again after every wait.
  page<SettingsSystemPage>()->recheckButton()->click();
  // With the service not ready, only the photo library permission can be checked again, and the
  // notice says so.
  ASSERT_TRUE(runUntil([&] { return labelText("settings.permissionNotice") == "系统相册权限已刷新；本地服务仍在启动中，就绪后可再次检查。"; }));

  QWidget* main = new QWidget;  // another window of the program
  main->show();
  auto* system = page<SettingsSystemPage>();
  // Taken from the third tile and used again for the second one below. Mouse positions are
  // relative to the tile that is clicked.
  const QPoint middle = system->themeSelector()->tile(2)->rect().center();
  QTest::mouseClick(system->themeSelector()->tile(2), Qt::LeftButton, {}, middle);
  EXPECT_EQ(Settings::shared().stringValue(Appearance::kModeKey), "dark");
  EXPECT_TRUE(Appearance::shared().isDark());
  // The other window has no link to the settings view, so a dark palette there shows that the
  // change reaches the whole program. Lightness runs from 0 to 255, so below 128 is the darker
  // half.
  EXPECT_TRUE(runUntil([&] { return main->palette().color(QPalette::Window).lightness() < 128; }));
  QTest::mouseClick(page<SettingsSystemPage>()->themeSelector()->tile(1), Qt::LeftButton, {}, middle);
  EXPECT_FALSE(Appearance::shared().isDark());
  delete main;

  makeReady();
  EXPECT_EQ(labelText("settings.fdaValue"), "都能读取");
  // The button for showing folders is built only when some folder cannot be read, so here it must
  // be missing altogether.
  EXPECT_EQ(page<SettingsSystemPage>()->findChild<QPushButton*>("settings.revealFolders"), nullptr);
  EXPECT_EQ(labelText("settings.serviceLine"), fake.baseUrl().toString() + " · 已就绪");
  // A folder of the library this user cannot read: named, and shown in the file manager.
  fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":false,"hint":"","unreadable_paths":["/srv/locked"]})"});
  await(engine->refreshFDA());
  ASSERT_TRUE(runUntil([&] { return labelText("settings.fdaValue") == "有文件夹无法读取"; }));
  EXPECT_TRUE(labelText("settings.fdaHint").contains("/srv/locked"));
  auto* reveal = page<SettingsSystemPage>()->findChild<QPushButton*>("settings.revealFolders");
  ASSERT_NE(reveal, nullptr);
  reveal->click();
  EXPECT_EQ(revealed, (QList<QStringList>{{"/srv/locked"}}));
  photoAccess = photolib::AuthorizationStatus::Limited;
  view->model().refresh();
  // Moves the model to another tab so that coming back to the system tab is a real change and
  // builds the page with the new photo access.
  view->model().selectTab(SettingsTab::keyboard);
  view->selectTab(SettingsTab::system);
  EXPECT_EQ(labelText("settings.photosValue"), "仅所选照片");
}

TEST_F(NativeSettingsViewTest, QuickApplicationsAreAddedRefusedRemovedAndRestored) {
  makeReady();
  ASSERT_TRUE(runUntil([&] { return launcher->loaded(); }));
  EXPECT_EQ(shown(), (QStringList{"viewer0", "viewer1", "viewer2"}));
  auto* shortcuts = page<SettingsShortcutsPage>();
  // Nothing differs from the defaults yet, so there is nothing to restore.
  EXPECT_FALSE(shortcuts->restoreButton()->isEnabled());
  EXPECT_EQ(labelText("settings.quickAppCount"), "3 / 6 个快捷应用");

  // The same entry through a ".." path is one already shown.
  SettingsShortcutsPage::addApplication(view->model(), *launcher, appsFolder + "/x/../viewer1.desktop");
  // The error travels through the model and the alert opens later, so the test waits for it. The
  // comparison works on the resolved path, since "x/../viewer1.desktop" names the same file as
  // viewer1.
  ASSERT_TRUE(runUntil([&] { return view->errorAlert() != nullptr; }));
  EXPECT_EQ(view->errorAlert()->informativeText(), "“viewer1”已经在快捷栏里了。可以先把原来那个移除，再添加。");
  // Presses OK if the alert has one and its first button otherwise. Closing the alert has to clear
  // the model's message too, which the next line waits for.
  view->errorAlert()->button(QMessageBox::Ok) ? view->errorAlert()->button(QMessageBox::Ok)->click()
                                              : view->errorAlert()->buttons().first()->click();
  ASSERT_TRUE(runUntil([&] { return !view->model().errorMessage(); }));
  // An entry file outside the applications folders is no installed application.
  SettingsShortcutsPage::addApplication(view->model(), *launcher, entry(photos.path(), "stray"));
  // This refusal is already in the model when the call returns. It is cleared directly on the
  // model before the next addition.
  EXPECT_EQ(*view->model().errorMessage(), "只能添加已安装的应用。");
  view->model().setErrorMessage(std::nullopt);

  SettingsShortcutsPage::addApplication(view->model(), *launcher, appsFolder + "/viewer3.desktop");
  EXPECT_EQ(shown(), (QStringList{"viewer0", "viewer1", "viewer2", "viewer3"}));  // the defaults, then the new one
  shortcuts = page<SettingsShortcutsPage>();
  ASSERT_EQ(shortcuts->rows().size(), 4);
  // Removing by what is shown: an uninstalled stored entry does not shift the rows.
  QStringList stored = launcher->shortcutPaths();
  // The store now holds viewer0, gone, viewer1, viewer2, viewer3, while the page still shows four
  // rows. Row 2 is viewer2 on the page but viewer1 in the store, so removing by stored position
  // would take the wrong one.
  stored.insert(1, appsFolder + "/gone.desktop");
  Settings::shared().setValue(NativeAppLauncherStore::kShortcutPathsKey, stored);
  shortcuts->rows()[2]->removeButton()->click();
  EXPECT_EQ(shown(), (QStringList{"viewer0", "viewer1", "viewer3"}));
  // Asks to move viewer0 to where viewer3 stands. The others shift up, giving viewer1, viewer3,
  // viewer0. The signal is emitted directly, in place of a drag.
  emit page<SettingsShortcutsPage>()->rows()[0]->moveRequested(launcher->apps()[0].id, launcher->apps()[2].id);
  EXPECT_EQ(shown(), (QStringList{"viewer1", "viewer3", "viewer0"}));
  shortcuts = page<SettingsShortcutsPage>();
  ASSERT_TRUE(shortcuts->restoreButton()->isEnabled());
  // Restoring discards both the order and the additions: viewer2 returns and viewer3 leaves the
  // bar.
  shortcuts->restoreButton()->click();
  EXPECT_EQ(shown(), (QStringList{"viewer0", "viewer1", "viewer2"}));
}

}  // namespace
