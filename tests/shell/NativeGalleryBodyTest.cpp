#include "shell/NativeFeedbackOverlay.h"
#include "shell/NativeGalleryBody.h"
#include "shell/NativeRootView.h"
#include "shell/NativeWorkspaceDeck.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/WorkspaceRegistry.h"
#include "gallery/GalleryFeedbackBanner.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativePermissionBanner.h"
#include "gallery/SnapshotStatusBanner.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The root view over a scripted service, with a saved snapshot of three stacks on disk.
class NativeGalleryBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(Paths::dataDir());
    QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));
    fake.on("GET", "api/gallery", galleryPage(3));
    fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"hint":""})"});
    {
      // A live load writes the snapshot that the next store starts from.
      NativeGalleryStore live(fake.baseUrl(), Clock::system());
      live.reload();
      ASSERT_TRUE(runUntil([&] { return !live.isLoading() && !live.stacks().empty(); }));
    }
    fake.on("GET", "api/gallery/progress", {500, "{}"});
    NativeEngine::Options options = engineOptionsOver(fake.baseUrl(), dir.path());
    options.reveal = [this](const QStringList& folders) { revealed << folders; };
    engine = std::make_unique<NativeEngine>(options);
    for (NativeTab tab : {NativeTab::gallery, NativeTab::cull}) {
      registry.registerWorkspace(tab, {.build = [](WorkspaceContext&) -> QWidget* { return new QLineEdit; }});
    }
  }
  void TearDown() override { QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json")); }

  static FakeService::Reply galleryPage(int count) {
    return GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("s", 0, count), count));
  }

  NativeRootView& makeRoot() {
    root = std::make_unique<NativeRootView>(*engine, registry);
    root->resize(1200, 800);
    return *root;
  }
  NativeGalleryBody& body() const {
    EXPECT_NE(root->body(), nullptr);
    return *root->body();
  }
  bool strip(const QString& message, bool retry) const {
    const SnapshotStatusBanner& s = body().snapshotBanner();
    return !s.isHidden() && s.message() == message && s.canRetry() == retry;
  }

  QTemporaryDir dir;
  FakeService fake;
  std::unique_ptr<NativeEngine> engine;
  WorkspaceRegistry registry;
  std::unique_ptr<NativeRootView> root;
  QList<QStringList> revealed;  // what the file manager was asked to show
};

TEST_F(NativeGalleryBodyTest, PermissionStripOnlyOnThePhotoLibraryTab) {
  EXPECT_TRUE(NativeGalleryBody::showsPermission(NativeTab::gallery, true, std::nullopt)) << "not known yet: it says so";
  EXPECT_TRUE(NativeGalleryBody::showsPermission(NativeTab::gallery, true, false));
  EXPECT_FALSE(NativeGalleryBody::showsPermission(NativeTab::gallery, true, true));
  EXPECT_FALSE(NativeGalleryBody::showsPermission(NativeTab::gallery, false, false));
  EXPECT_FALSE(NativeGalleryBody::showsPermission(NativeTab::cull, true, false));
}

// A folder of the library the service cannot read raises the strip, which names it and shows
// it in the file manager; once it can be read the strip goes.
TEST_F(NativeGalleryBodyTest, AnUnreadableFolderRaisesTheStripThatShowsItInTheFileManager) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  fake.on("GET", "api/macos/fda_status",
          {200, R"({"full_disk_access":false,"hint":"","unreadable_paths":["/srv/photos/locked"]})"});
  NativeRootView& view = makeRoot();
  view.show();
  ASSERT_TRUE(runUntil([&] { return engine->phase().isReady() && !engine->unreadableFolders().isEmpty() && root->body(); }));
  NativePermissionBanner& strip = body().permissionBanner();
  EXPECT_FALSE(strip.isHidden());
  EXPECT_TRUE(strip.hintText().contains("/srv/photos/locked"));
  QPushButton* reveal = nullptr;
  for (QPushButton* button : strip.findChildren<QPushButton*>()) {
    if (button->text() == "在文件管理器中显示") reveal = button;
  }
  ASSERT_NE(reveal, nullptr);
  reveal->click();
  EXPECT_EQ(revealed, (QList<QStringList>{{"/srv/photos/locked"}}));

  fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"unreadable_paths":[]})"});
  for (QPushButton* button : strip.findChildren<QPushButton*>()) {
    if (button->text() == "重新检查") button->click();
  }
  ASSERT_TRUE(runUntil([&] { return engine->fdaGranted() == true; }));
  EXPECT_TRUE(strip.isHidden());
}

// Starting, ready while the live list is on its way, ready after a failed load: the strip's
// text and retry follow, and it stands above whichever workspace is in front.
TEST_F(NativeGalleryBodyTest, SnapshotStripFollowsTheEngineAndTheLoadAboveEveryWorkspace) {
  NativeRootView& view = makeRoot();
  ASSERT_TRUE(view.gallery().isShowingSnapshot());
  ASSERT_EQ(view.detail(), NativeRootView::Detail::workspace);
  EXPECT_TRUE(strip("正在连接照片引擎，先显示上次浏览的快照", false));
  EXPECT_TRUE(body().permissionBanner().isHidden());

  // Ready, the live list slow to come: the permission status is not known yet either.
  fake.on("GET", "api/gallery", {500, R"({"detail":"boom"})", 800ms});
  fake.on("GET", "api/macos/fda_status", {500, "not json"});
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  view.show();
  ASSERT_TRUE(runUntil([&] { return engine->phase().isReady() && root->body(); }));
  EXPECT_TRUE(strip("正在更新图库，当前显示上次浏览的快照", false));
  ASSERT_TRUE(runUntil([&] { return !engine->fdaGranted().has_value(); }));
  EXPECT_FALSE(body().permissionBanner().isHidden());
  EXPECT_EQ(body().permissionBanner().titleText(), "无法确认图库文件夹能否读取");

  // The load failed: the snapshot stays, the strip offers a retry of the load, not of the service.
  ASSERT_TRUE(runUntil([&] { return view.gallery().errorMessage().has_value(); }));
  EXPECT_TRUE(strip("本地服务未连接，正在显示上次图库快照", true));
  fake.on("GET", "api/gallery", {200, galleryPage(3).body, 300ms});
  const int loads = fake.count("GET", "api/gallery");
  body().snapshotBanner().findChild<QPushButton*>()->click();
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/gallery") > loads; }));
  EXPECT_TRUE(engine->phase().isReady());

  // Another workspace: the snapshot strip stays above it, the permission strip goes.
  view.selectTab(NativeTab::cull);
  EXPECT_EQ(body().deck().currentTab(), NativeTab::cull);
  EXPECT_FALSE(body().snapshotBanner().isHidden());
  EXPECT_TRUE(body().permissionBanner().isHidden());

  // The live list arrives: the strip leaves.
  ASSERT_TRUE(runUntil([&] { return !view.gallery().isShowingSnapshot(); }));
  EXPECT_TRUE(body().snapshotBanner().isHidden());
}

// The library's feedback floats over any workspace without taking the mouse; the Trash
// confirmation asks from the root view and its answer reaches the store.
TEST_F(NativeGalleryBodyTest, FeedbackAndTrashConfirmationOverEveryWorkspace) {
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  NativeRootView& view = makeRoot();
  view.show();
  ASSERT_TRUE(runUntil([&] { return !view.gallery().isShowingSnapshot() && !view.gallery().stacks().empty(); }));
  view.selectTab(NativeTab::cull);

  NativeFeedbackOverlay& overlay = view.feedbackOverlay();
  GalleryFeedbackBanner& banner = overlay.banner();
  view.gallery().notify(GalleryFeedback::Kind::success, "已移到回收站");
  EXPECT_TRUE(banner.isVisible());
  EXPECT_TRUE(banner.testAttribute(Qt::WA_TransparentForMouseEvents));
  // At rest: the spring's animation ends exactly on 1 (a step short of it can still be a point lower).
  ASSERT_TRUE(runUntil([&] { return overlay.presence() == 1.0; }));
  // Resting 72 points above the bottom edge, measured to the capsule.
  const QMargins shadow = GalleryFeedbackBanner::shadowMargins();
  EXPECT_EQ(view.height() - (banner.geometry().bottom() + 1 - shadow.bottom()), 72);
  EXPECT_EQ(banner.geometry().center().x(), view.rect().center().x());
  EXPECT_EQ(banner.feedback().text, "已移到回收站");
  // It leaves by moving down and fading, then hides.
  ASSERT_TRUE(runUntil([&] { return banner.isHidden(); }, 8s));

  // A page's controls it was asked to keep clear of (the review deck's date and actions, where
  // it would rest) stay readable: it rests above them.
  {
    QWidget dock(&view);
    dock.setGeometry(view.width() / 2 - 150, view.height() - 120, 300, 54);
    dock.show();
    GalleryFeedbackBanner::keepClear(dock);
    view.gallery().notify(GalleryFeedback::Kind::success, "已标记为精选");
    ASSERT_TRUE(runUntil([&] { return overlay.presence() == 1.0; }));
    const QRect capsule = banner.geometry().marginsRemoved(shadow);
    EXPECT_FALSE(capsule.intersects(dock.geometry()));
    EXPECT_LE(capsule.bottom(), dock.geometry().top());
    ASSERT_TRUE(runUntil([&] { return banner.isHidden(); }, 8s));
  }

  view.selectTab(NativeTab::gallery);
  NativeGalleryStore& store = view.gallery();
  store.setIsBatchSelecting(true);
  store.selectAllVisible();
  store.requestTrash();
  ASSERT_TRUE(runUntil([&] { return view.trashConfirmation() != nullptr; }));
  QMessageBox* box = view.trashConfirmation();
  EXPECT_EQ(box->text(), store.trashConfirmationTitle());
  EXPECT_EQ(box->windowTitle(), "移到回收站") << "a short title bar, never cut off";
  EXPECT_EQ(box->informativeText(), store.trashConfirmationMessage());
  // Taken back by the store: the dialog closes without an answer.
  store.cancelTrash();
  ASSERT_TRUE(runUntil([&] { return view.trashConfirmation() == nullptr; }));

  store.requestTrash();
  ASSERT_TRUE(runUntil([&] { return view.trashConfirmation() != nullptr; }));
  for (QAbstractButton* button : view.trashConfirmation()->buttons()) {
    if (button->text() == "取消") button->click();
  }
  ASSERT_TRUE(runUntil([&] { return !store.isConfirmingTrash() && view.trashConfirmation() == nullptr; }));
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 0);
}

}  // namespace
