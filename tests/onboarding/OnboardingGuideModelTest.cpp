/*
 * Checks the guide's model through what it stores in the settings, what it sends to the scripted
 * service and the exact sentences it shows. Choosing a folder or a scope only changes stored
 * values; a scan is requested by startExplicitScan alone, and only once the service is ready and
 * the input is usable. Answers arrive through the event loop, so the tests wait for a condition
 * before they look at the result. The permission tests do the same for the photo library's access
 * and for the folders the service cannot read.
 */
#include "OnboardingFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using photolib::AuthorizationStatus;
using Tone = OnboardingGuideModel::Tone;

namespace {

class OnboardingGuideModelTest : public OnboardingFixture {};

TEST_F(OnboardingGuideModelTest, PickingOrCancellingAFolderStoresTheChoiceAndScansNothing) {
  OnboardingGuideModel model(*engine, dependencies());
  makeReady();
  // Another scope is stored first, so that the "custom" found after the pick can only come from
  // folderChosen.
  Settings::shared().setValue(OnboardingGuideModel::kScanModeKey, "full_disk");
  EXPECT_EQ(model.selectedFolderName(), "未选择文件夹");

  const QString trip = photos.path() + "/Trip";
  QDir().mkpath(trip);
  model.folderChosen(trip);
  EXPECT_EQ(model.scanMode(), "custom");
  EXPECT_EQ(model.scanFolderPath(), trip);
  EXPECT_EQ(model.selectedFolderName(), "Trip");
  EXPECT_EQ(*model.folderStatusText(), "已选定「Trip」，尚未开始扫描。确认后点击「开始扫描」才会扫描。");
  EXPECT_FALSE(model.folderStatusIsWarning());

  // No value stands for a cancelled dialog: the status text changes, but the folder picked before
  // stays stored.
  model.folderChosen(std::nullopt);
  EXPECT_EQ(*model.folderStatusText(), "已取消目录选择，未发起扫描，仍留在当前引导。");
  EXPECT_EQ(model.scanFolderPath(), trip);
  // Requests are sent asynchronously, so a count of zero means something only after those already
  // asked for have come in.
  fake.awaitAskedSoFar();
  EXPECT_EQ(scanStarts(), 0);
}

// Starts three scans in one session, one per scope, and compares the request body with the
// sentence shown. Only "full_disk" sets include_disk_images; "custom" must send it as false, which
// the default of true in toBool checks, since a missing key would fail.
TEST_F(OnboardingGuideModelTest, OnlyAnExplicitStartSendsOneScanAndSaysWhatItStarted) {
  OnboardingGuideModel model(*engine, dependencies());
  makeReady();
  const QString trip = photos.path() + "/Trip";
  QDir().mkpath(trip);
  model.folderChosen(trip);

  model.startExplicitScan("custom", model.scanFolderPath());
  ASSERT_TRUE(runUntil([&] { return scanStarts() == 1; }));
  const QJsonObject body = lastScanBody();
  EXPECT_EQ(body.value("scan_mode").toString(), "custom");
  EXPECT_EQ(body.value("folder_path").toString(), trip);
  EXPECT_FALSE(body.value("include_disk_images").toBool(true));
  EXPECT_TRUE(model.didStartScanInSession());
  EXPECT_EQ(*model.folderStatusText(), "已按你的确认开始后台扫描「Trip」，完成后可在照片库浏览。");

  // Another folder: not started in this session any more.
  const QString other = photos.path() + "/Other";
  QDir().mkpath(other);
  model.folderChosen(other);
  // The flag belongs to the current choice, not to the whole session: picking another folder takes
  // it back although a scan did run.
  EXPECT_FALSE(model.didStartScanInSession());

  // A library-wide scope sends no folder and leaves the stored one alone.
  model.startExplicitScan("full_mac", "");
  ASSERT_TRUE(runUntil([&] { return scanStarts() == 2; }));
  EXPECT_EQ(lastScanBody().value("scan_mode").toString(), "full_mac");
  // An absent folder_path would read as an empty string too, so this accepts either form.
  EXPECT_EQ(lastScanBody().value("folder_path").toString(), "");
  EXPECT_EQ(model.scanFolderPath(), other);
  EXPECT_EQ(*model.folderStatusText(), "已按你的确认开始后台扫描「个人照片」，完成后可在照片库浏览。");
  model.startExplicitScan("full_disk", "");
  ASSERT_TRUE(runUntil([&] { return scanStarts() == 3; }));
  EXPECT_TRUE(lastScanBody().value("include_disk_images").toBool());
  EXPECT_EQ(*model.folderStatusText(), "已按你的确认开始后台扫描「全盘用户文件」，完成后可在照片库浏览。");
}

// Goes through the reasons for a refusal one after another: service not ready, no folder given,
// folder gone, folder unreadable. Each has its own sentence except the last two, which share one.
// None of them may reach the service, which the count at the end confirms for the whole test.
TEST_F(OnboardingGuideModelTest, RefusedStartsSendNothingAndWarn) {
  OnboardingGuideModel model(*engine, dependencies());
  const QString trip = photos.path() + "/Trip";
  QDir().mkpath(trip);
  model.folderChosen(trip);

  // Still starting.
  EXPECT_EQ(model.serviceStatusInlineHint(), "本地照片服务正在启动中，完成后即可点击「开始扫描」。");
  // The folder exists and is readable here, so the only thing that can stop this start is the
  // phase of the engine.
  model.startExplicitScan("custom", trip);
  EXPECT_TRUE(model.folderStatusIsWarning());
  EXPECT_EQ(*model.folderStatusText(), "本地照片服务仍在启动中，就绪后可在此或图库顶部点击「开始扫描」。");

  makeReady();
  EXPECT_EQ(model.serviceStatusInlineHint(), "");
  // An empty folder is refused only for "custom"; the library-wide scopes are started with an
  // empty one elsewhere in these tests.
  model.startExplicitScan("custom", "");
  EXPECT_EQ(*model.folderStatusText(), "请先选择一个文件夹，再点击「开始扫描」。");

  // The folder went away after it was picked; or it cannot be read.
  QDir(trip).removeRecursively();
  // The path is checked again at the start, not only when it is picked, because the folder may
  // vanish in between.
  model.startExplicitScan("custom", trip);
  EXPECT_TRUE(model.folderStatusIsWarning());
  EXPECT_EQ(*model.folderStatusText(), "文件夹「Trip」已不存在或无法读取，未发起扫描。请重新选择文件夹。");
  const QString locked = photos.path() + "/Locked";
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  if (!QFileInfo(locked).isReadable()) {  // root reads everything
    model.startExplicitScan("custom", locked);
    EXPECT_EQ(*model.folderStatusText(), "文件夹「Locked」已不存在或无法读取，未发起扫描。请重新选择文件夹。");
  }
  // Gives the owner full access again, so that the temporary directory can be removed at the end.
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(model.didStartScanInSession());
  fake.awaitAskedSoFar();
  EXPECT_EQ(scanStarts(), 0);
}

// A start that was sent can still fail. The service first answers 500, which must leave a warning
// and no started flag; then it answers 200, and the same call has to clear the warning and set the
// flag.
TEST_F(OnboardingGuideModelTest, AStartTheServiceRefusesIsNotReportedAsStarted) {
  OnboardingGuideModel model(*engine, dependencies());
  makeReady();
  fake.on("POST", "api/scan/start", {500, R"({"detail":"busy"})"});
  model.startExplicitScan("full_mac", "");
  // The refusal is known only once the answer is in, so the warning is awaited rather than read at
  // once.
  ASSERT_TRUE(runUntil([&] { return model.folderStatusIsWarning(); }));
  EXPECT_EQ(*model.folderStatusText(), "扫描没有启动，请稍后重试。");
  EXPECT_FALSE(model.didStartScanInSession());
  // Removes what the failed start may have left, before the spy begins to count, so that the two
  // changes awaited below belong to the second start.
  engine->clearScanMessage();
  fake.on("POST", "api/scan/start", {200, R"({"ok":true})"});
  // The guide takes the start's message back as soon as it is told: wait for it to come and go.
  QSignalSpy messages(engine.get(), &NativeEngine::scanMessageChanged);
  model.startExplicitScan("full_mac", "");
  ASSERT_TRUE(runUntil([&] { return messages.count() >= 2 && !engine->scanMessage(); }));
  EXPECT_FALSE(model.folderStatusIsWarning());
  EXPECT_TRUE(model.didStartScanInSession());
}

TEST_F(OnboardingGuideModelTest, FailedServiceIsNamedInTheHintAndTheRefusal) {
  OnboardingGuideModel model(*engine, dependencies());
  engine->start();  // nothing answers and nothing can be launched
  ASSERT_TRUE(runUntil([&] { return engine->phase().isFailed(); }));
  // The reason is taken from the engine and not spelled out, so the test holds whatever wording
  // the failure has. The hint and the refusal must both quote it, with different endings.
  const QString m = engine->phase().message();
  EXPECT_EQ(model.serviceStatusInlineHint(), "本地照片服务未运行（" + m + "），恢复后即可开始扫描。");
  model.startExplicitScan("full_mac", "");
  EXPECT_EQ(*model.folderStatusText(), "本地照片服务未运行（" + m + "），恢复后再开始扫描。");
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"服务未运行 · 无法检查", Tone::danger}));
}

// A missing, empty or unknown scope such as "everything" counts as "full_mac". A stored folder
// shows in the summary only for "custom": "/p/Trip" is left out under "full_disk", while
// "/p/Trip/" gives "Trip" despite its trailing slash.
TEST_F(OnboardingGuideModelTest, ScopeIsTheStoredOneWhenKnownAndSummarisedByIt) {
  OnboardingGuideModel model(*engine, dependencies());
  const struct {
    const char* stored;  // nullptr: nothing stored
    const char* folder;
    const char* normalized;
    const char* summary;
  } cases[] = {
      {nullptr, "", "full_mac", "当前已选范围：个人照片"},
      {"", "", "full_mac", "当前已选范围：个人照片"},
      {"everything", "", "full_mac", "当前已选范围：个人照片"},
      {"full_disk", "/p/Trip", "full_disk", "当前已选范围：全盘用户文件"},
      {"custom", "", "custom", "当前已选范围：指定文件夹（尚未选择）"},
      {"custom", "/p/Trip/", "custom", "当前已选范围：指定文件夹 · Trip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    if (c.stored) {
      // Written straight to the settings after the model was built, so the model has to follow the
      // stored values and not a copy from its construction.
      Settings::shared().setValue(OnboardingGuideModel::kScanModeKey, QString::fromUtf8(c.stored));
    } else {
      Settings::shared().remove(OnboardingGuideModel::kScanModeKey);
    }
    Settings::shared().setValue(OnboardingGuideModel::kScanFolderKey, QString::fromUtf8(c.folder));
    EXPECT_EQ(model.normalizedScanMode(), c.normalized);
    EXPECT_EQ(model.scopeSummary(), QString::fromUtf8(c.summary));
  }
  // A card click stores only the scope.
  Settings::shared().setValue(OnboardingGuideModel::kScanFolderKey, "/p/Trip");
  model.chooseScope("full_mac");
  EXPECT_EQ(model.scanMode(), "full_mac");
  EXPECT_EQ(model.scanFolderPath(), "/p/Trip");
  // Choosing a scope clears or leaves empty the folder status: there is no value at all, not an
  // empty text.
  EXPECT_FALSE(model.folderStatusText());
}

TEST_F(OnboardingGuideModelTest, PhotoLibraryBadgeFollowsItsAccess) {
  const struct {
    AuthorizationStatus status;
    const char* text;
    Tone tone;
  } cases[] = {
      {AuthorizationStatus::NotDetermined, "尚未授权", Tone::accent}, {AuthorizationStatus::Restricted, "受系统限制", Tone::danger},
      {AuthorizationStatus::Denied, "未授权", Tone::accent},          {AuthorizationStatus::Authorized, "已授权", Tone::success},
      {AuthorizationStatus::Limited, "仅所选照片", Tone::accent},
  };
  OnboardingGuideModel model(*engine, dependencies());
  for (const auto& c : cases) {
    // The fixture's callback reads this member when it is called, so the new status reaches the
    // model through the reread that follows.
    photoAccess = c.status;
    model.rereadPhotoKitStatus();
    EXPECT_EQ(model.photosBadge(), (OnboardingGuideModel::Badge{QString::fromUtf8(c.text), c.tone}));
  }
}

TEST_F(OnboardingGuideModelTest, RecheckReadsBothAccessesAndReportsWhatItCouldCheck) {
  OnboardingGuideModel model(*engine, dependencies());
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"服务启动中 · 暂未检查", Tone::accent}));
  photoAccess = AuthorizationStatus::Authorized;
  // While the service is starting, the recheck still refreshes the photo library's access but
  // sends no fda_status request; the feedback has to say that only half was done.
  await(model.recheckPermissions());
  EXPECT_EQ(model.photoKitStatus(), AuthorizationStatus::Authorized);
  EXPECT_EQ(*model.permissionFeedback(), "系统相册权限已刷新；本地服务启动中，就绪后可再次检查文件夹读取。");
  EXPECT_EQ(fake.count("GET", "api/macos/fda_status"), 0);

  makeReady();
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"都能读取", Tone::success}));
  // An unreadable root: the service names it.
  fake.on("GET", "api/macos/fda_status",
          {200, R"({"full_disk_access":false,"hint":"没有读取权限：/srv/x","unreadable_paths":["/srv/x"]})",
           std::chrono::milliseconds(300)});
  // The answer is held back for 300 ms, which leaves time to see the checking state. The recheck
  // begins with the call itself, so the flag is already set before anything is awaited.
  auto recheck = model.recheckPermissions();
  EXPECT_TRUE(model.isCheckingPermissions());
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"正在检查…", Tone::secondary}));
  await(std::move(recheck));
  EXPECT_FALSE(model.isCheckingPermissions());
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"有文件夹无法读取", Tone::accent}));
  EXPECT_EQ(model.fdaDetail(), NativeEngine::unreadableHint({"/srv/x"}));
  EXPECT_TRUE(model.fdaDetail().contains("/srv/x"));
  EXPECT_EQ(*model.permissionFeedback(), "已重新检查文件夹读取与系统相册权限。");

  // A 200 whose body is not JSON counts as a failed query. The earlier "unreadable" result must
  // not stay on the badge, and the feedback still reports the photo library's access as refreshed.
  fake.on("GET", "api/macos/fda_status", {200, "not json"});
  await(model.recheckPermissions());
  EXPECT_EQ(model.fdaBadge(), (OnboardingGuideModel::Badge{"查询失败，请重试", Tone::danger}));
  EXPECT_EQ(model.fdaDetail(), "无法从本地服务获取文件夹的读取状态，请点击下方「重新检查状态」重试。");
  EXPECT_EQ(*model.permissionFeedback(), "系统相册权限已刷新；文件夹读取状态查询失败，请稍后重试。");
}

// The library's unreadable folders are shown in the file manager, where their permissions
// change; with none named there is nothing to show and no request for a settings pane.
TEST_F(OnboardingGuideModelTest, UnreadableFoldersAreShownInTheFileManager) {
  OnboardingGuideModel model(*engine, dependencies());
  // Called before the service has named a folder, so it must do nothing; the single URL found in
  // opened comes from the photo settings call after it.
  model.revealUnreadableFolders();
  model.openPhotosPrivacySettings();
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(OnboardingGuideModel::kPhotosPrivacyUrl)}));
  makeReady();
  EXPECT_FALSE(model.canRevealUnreadableFolders());
  model.revealUnreadableFolders();
  EXPECT_TRUE(revealed.isEmpty());

  fake.on("GET", "api/macos/fda_status",
          {200, R"({"full_disk_access":false,"hint":"没有读取权限：/srv/a","unreadable_paths":["/srv/a","/srv/b"]})"});
  await(engine->refreshFDA());
  ASSERT_TRUE(model.canRevealUnreadableFolders());
  model.revealUnreadableFolders();
  // Both folders go to the file manager in one request: a list holding one list of two paths, not
  // two lists of one.
  EXPECT_EQ(revealed, (QList<QStringList>{{"/srv/a", "/srv/b"}}));
  fake.awaitAskedSoFar();
  EXPECT_EQ(fake.count("POST", "api/macos/open_fda"), 0);
}

}  // namespace
