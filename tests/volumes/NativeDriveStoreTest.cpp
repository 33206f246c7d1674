/*
 * Runs the drive store against a scripted HTTP service and a clock that moves only when a test
 * moves it. SetUp makes the page visible and loads one overview, so the fixture tests start with
 * the T7 volume in place. A test then scripts a reply, calls the store, runs the event loop until
 * the expected state shows, and checks texts, notification counts and received requests. Polling
 * jobs sleep on the virtual clock, so advance() is what takes them from one status reply to the
 * next.
 */
#include "volumes/NativeDriveStore.h"

#include "core/NotificationHub.h"

#include "DriveJson.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray verifyStatus(bool running, qint64 processed, qint64 total, const QString& message) {
  return driveJson::bytes({{"running", running},
                           {"processed", processed},
                           {"total", total},
                           {"hashed", processed},
                           {"failed", 0},
                           {"message", message}});
}

QByteArray scanStatus(const QString& state, double percent, const QString& message) {
  return driveJson::bytes({{"state", state}, {"phase", state}, {"message", message}, {"percent", percent}});
}

// The store against a scripted service, on virtual time.
class NativeDriveStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.on("GET", "api/drives/overview", {200, driveJson::bytes(driveJson::overview())});
    NotificationHub::shared().observe(Notifications::TaskActivityHint, &observer, [this](const QVariantMap&) { ++hints; });
    NotificationHub::shared().observe(Notifications::RefreshGallery, &observer, [this](const QVariantMap&) { ++refreshes; });
    store.setTabVisible(true);
    await(store.load());
    // A fatal failure in SetUp skips the test body, which matters because t7() takes front() of a
    // list that must not be empty.
    ASSERT_TRUE(store.overview());
  }
  // Returns a copy, so a test can alter the volume without touching what the store holds.
  DriveVolume t7() const { return store.volumes().front(); }
  // Wakes the virtual sleepers; what they ask has reached the service on return.
  void advance(std::chrono::milliseconds by) {
    // Pending replies are handled before the jump, so a poll that goes to sleep because of them is
    // already waiting when the time moves.
    drainEvents();
    clock.advance(by);
    service.awaitAskedSoFar();
  }

  FakeService service;
  ManualClock clock;
  // Built from the service's address and the clock, so both have to be declared above it.
  NativeDriveStore store{service.baseUrl(), clock};
  QObject observer;
  int hints = 0;
  int refreshes = 0;
};

TEST_F(NativeDriveStoreTest, VerificationFollowsTheJobToItsEndThenReloadsOnce) {
  service.on("POST", "api/drives/verify", {200, verifyStatus(true, 1, 4, "正在核对内容：已读取 1 个文件…")});
  service.onSequence("GET", "api/drives/verify/status",
                     {{200, verifyStatus(true, 6, 4, "正在核对…")}, {200, verifyStatus(false, 4, 4, "核对完成。")}});
  // Left running rather than awaited: the job spans two pauses, which end only when advance()
  // moves the clock.
  store.verifyContent();
  // 1 of 4 processed gives 0.25, taken from the reply to the start request before a status poll is
  // due.
  ASSERT_TRUE(runUntil([&] { return store.verifyProgress() == 0.25; }));
  EXPECT_TRUE(store.isVerifying());
  EXPECT_EQ(hints, 1);
  advance(1100ms);
  // The first status reply would give 6 / 4 = 1.5, but the progress stops at 1.
  ASSERT_TRUE(runUntil([&] { return store.verifyProgress() == 1; }));  // processed above total
  advance(1100ms);
  ASSERT_TRUE(runUntil([&] { return !store.isVerifying(); }));
  EXPECT_EQ(store.actionMessage(), "核对完成。");
  EXPECT_EQ(store.verifyMessage(), "核对完成。");
  EXPECT_EQ(hints, 2);
  EXPECT_EQ(service.count("GET", "api/drives/overview"), 2);

  // Once per connected volume's name: the second call sends nothing.
  service.on("POST", "api/drives/verify", {200, verifyStatus(false, 4, 4, "核对完成。")});
  await(store.verifyIfNeeded());
  await(store.verifyIfNeeded());
  // The first of the two came from verifyContent() above, so a check asked for directly does not
  // use up the one verifyIfNeeded() makes.
  EXPECT_EQ(service.count("POST", "api/drives/verify"), 2);
}

TEST_F(NativeDriveStoreTest, VerificationThatCannotStartSaysWhy) {
  service.on("POST", "api/drives/verify", {503, R"({"detail":"索引正在维护"})"});
  // Can be awaited without moving the clock, because a refused start leaves no job to poll.
  await(store.verifyContent());
  EXPECT_FALSE(store.isVerifying());
  EXPECT_EQ(store.verifyMessage(), "核对失败：索引正在维护");
  service.on("POST", "api/drives/verify", {404, "not json"});
  await(store.verifyContent());
  EXPECT_EQ(store.actionMessage(), "核对失败：暂时连不上照片引擎，请稍后重试。");
}

TEST_F(NativeDriveStoreTest, ScanEndsWithTheFinalStepsAndVerifiesTheVolumeAgain) {
  service.on("POST", "api/drives/scan", {200, R"({"success":true,"job":{"state":"running"}})"});
  service.onSequence("GET", "api/scan/status",
                     {{200, scanStatus("running", 42.4, "正在读取照片信息…")}, {200, scanStatus("done", 100, "扫描完成")}});
  service.on("POST", "api/drives/verify", {200, verifyStatus(false, 4, 4, "核对完成。")});
  // The volume id and the message have to be set before scan() returns, since no events are run
  // before they are checked.
  store.scan(t7());
  EXPECT_EQ(store.scanningVolumeId(), t7().id);
  EXPECT_EQ(store.actionMessage(), "正在扫描「T7」，不会移动或修改原文件。");
  store.scan(t7());  // one scan at a time
  // The poll sleeps once the start is answered, which a loaded machine may take a while to do.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  advance(1800ms);
  // Scan progress is the service's percentage as it came, unlike the 0 to 1 share of a
  // verification.
  ASSERT_TRUE(runUntil([&] { return store.scanProgress() == 42.4; }));
  EXPECT_EQ(store.actionMessage(), "正在读取照片信息…");
  advance(1800ms);
  ASSERT_TRUE(runUntil([&] { return service.count("POST", "api/drives/verify") == 1; }));
  EXPECT_FALSE(store.scanningVolumeId());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(service.count("POST", "api/drives/scan"), 1);
  EXPECT_EQ(service.requests("POST", "api/drives/scan").front().body, R"({"mount_path":"/media/me/T7"})");
}

// The stop arrives while the poll sleeps between the start and its first status request. The woken
// poll has to notice the stop before it asks, or the running reply would replace the stop text.
TEST_F(NativeDriveStoreTest, AStoppedScanEndsQuietlyWithTheStopText) {
  service.on("POST", "api/drives/scan", {200, R"({"success":true,"job":{}})"});
  service.on("GET", "api/scan/status", {200, scanStatus("running", 10, "正在读取…")});
  service.on("POST", "api/scan/stop", {200, "{}"});
  store.scan(t7());
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));  // the start answered, the poll asleep
  store.stopScan();
  advance(1800ms);
  advance(1800ms);
  ASSERT_TRUE(runUntil([&] { return service.count("POST", "api/scan/stop") == 1; }));
  EXPECT_FALSE(store.scanningVolumeId());
  EXPECT_EQ(store.actionMessage(), "已停止扫描，已写入的索引会保留。");
  EXPECT_EQ(service.count("GET", "api/scan/status"), 0);
  EXPECT_EQ(refreshes, 0);
}

// A refusal comes as a 200 reply with success false, so the status alone does not decide. The
// job's message is quoted when there is one, otherwise a fixed sentence stands in.
TEST_F(NativeDriveStoreTest, ARefusedScanSaysWhy) {
  service.on("POST", "api/drives/scan", {200, R"({"success":false,"job":{}})"});
  store.scan(t7());
  ASSERT_TRUE(runUntil([&] { return !store.scanningVolumeId(); }));
  EXPECT_EQ(store.actionMessage(), "扫描失败：已有扫描任务在运行，请稍后再试。");
  service.on("POST", "api/drives/scan", {200, R"({"success":false,"job":{"message":"磁盘忙"}})"});
  store.scan(t7());
  ASSERT_TRUE(runUntil([&] { return store.actionMessage() == "扫描失败：磁盘忙"; }));
}

TEST_F(NativeDriveStoreTest, EjectRepliesReachTheCompletion) {
  // The text comes from the reply's detail or message; a body that is not JSON gives the fixed
  // failure text.
  const struct {
    int status;
    QByteArray body;
    bool success;
    QString message;
  } cases[] = {
      {500, "oops", false, "推出失败"},
      {409, R"({"detail":"正在扫描「T7」，请先停止扫描再推出。"})", false, "正在扫描「T7」，请先停止扫描再推出。"},
      {200, R"({"success":false,"message":"「T7」仍在被其他程序使用"})", false, "「T7」仍在被其他程序使用"},
      {200, R"({"success":true,"message":"已安全推出「T7」，现在可以拔下。"})", true, "已安全推出「T7」，现在可以拔下。"},
  };
  for (const auto& c : cases) {
    service.on("POST", "api/drives/eject", {c.status, c.body});
    // Fresh for each case, so the wait below cannot be met by the previous reply.
    std::optional<std::pair<bool, QString>> heard;
    store.eject(t7(), [&](bool success, const QString& message) { heard = {success, message}; });
    EXPECT_EQ(store.ejectingVolumeId(), t7().id);
    ASSERT_TRUE(runUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(heard->first, c.success) << c.status;
    EXPECT_EQ(heard->second, c.message);
    EXPECT_FALSE(store.ejectingVolumeId());
  }
  EXPECT_EQ(store.actionMessage(), "已安全推出「T7」，现在可以拔下。");
}

TEST_F(NativeDriveStoreTest, RoleSaveShowsTheStoredRoleAtOnceOrSaysWhyItFailed) {
  service.on("POST", "api/drives/role", {200, R"({"role":"work"})"});
  await(store.saveRole(DriveRole::work, t7()));
  EXPECT_EQ(store.volumes().front().role, std::nullopt);  // the reload brings the service's own state back
  EXPECT_EQ(service.requests("POST", "api/drives/role").front().body,
            R"({"mount_path":"/media/me/T7","role":"work","volume_uuid":"1234-T7"})");

  // The same role, or a volume whose role may not change, sends nothing.
  DriveVolume locked = t7();
  locked.roleEditable = false;
  // This role differs from the stored one, so only roleEditable holds the request back.
  await(store.saveRole(DriveRole::archiveBackup, locked));
  // A volume without a role counts as unassigned, so this is no change.
  await(store.saveRole(DriveRole::unassigned, t7()));
  EXPECT_EQ(service.count("POST", "api/drives/role"), 1);

  service.on("POST", "api/drives/role", {500, R"({"detail":"写入失败"})"});
  await(store.saveRole(DriveRole::archiveBackup, t7()));
  EXPECT_EQ(store.roleSaveError(), "「T7」保存用途失败。写入失败");
  EXPECT_FALSE(store.savingRoleVolumeId());
}

// Stands outside the fixture, whose SetUp has already loaded an overview; this test needs a store
// that never had one.
TEST(NativeDriveStoreLoadTest, AnUnreadableOverviewIsAnErrorNotAnEmptyMachine) {
  FakeService service;
  ManualClock clock;
  NativeDriveStore store(service.baseUrl(), clock);
  service.on("GET", "api/drives/overview", {500, "{}"});
  await(store.load());
  EXPECT_FALSE(store.overview());
  EXPECT_EQ(store.loadError(), NativeDriveStore::kUnreachableText);
  EXPECT_FALSE(store.isLoading());
  service.on("GET", "api/drives/overview", {200, driveJson::bytes(driveJson::overview())});
  await(store.load(true));
  EXPECT_TRUE(store.overview());
  EXPECT_FALSE(store.loadError());
  // A failure after a success keeps what was shown.
  service.on("GET", "api/drives/overview", {200, R"({"generated_at":""})"});
  // The reply has status 200 but lacks the drive data, so it still counts as a failed load.
  await(store.load());
  EXPECT_EQ(store.volumes().size(), 1u);
  EXPECT_FALSE(store.loadError());
}

}  // namespace
