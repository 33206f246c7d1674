/*
 * Runs the ingest store against scripted HTTP replies and a clock that moves only when told to.
 * Store calls are awaited to their end, while the status poll they start lives on in the
 * background and advances through tick(). The fixture also listens for the library's index-changed
 * notification, which a completed job must send once. Within a test the store keeps its source,
 * status and error from call to call, so the order of steps is part of what is checked.
 */
#include "volumes/CardIngestStore.h"

#include "core/NotificationHub.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr const char* kDisk = R"({"name":"Data","mount_path":"/media/me/Data","is_camera_card":false})";
constexpr const char* kCard = R"({"name":"EOS","mount_path":"/media/me/EOS","is_camera_card":true,"has_dcim":true})";

// Joins raw JSON pieces into a cards reply. The status is raw JSON too, and a null pointer leaves
// the key out altogether instead of writing a JSON null.
QByteArray cards(std::initializer_list<const char*> items, const char* status = nullptr) {
  QByteArray text = "{\"cards\":[";
  bool first = true;
  for (const char* item : items) {
    if (!first) text += ",";
    text += item;
    first = false;
  }
  text += "]";
  if (status) text += QByteArray(",\"status\":") + status;
  return text + "}";
}

// idle stays false for every word, also for "completed" and "stopped". The polling tests thus show
// that the store ends its poll by the status word and not by this flag.
QByteArray statusWord(const char* word) {
  return QByteArray(R"({"idle":false,"job_id":"j1","status":")") + word + "\"}";
}

class CardIngestStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hub is shared by the whole process, so the subscription is made in the name of this
    // fixture's own observer. The counter adds up over a test, while domains keeps just the latest
    // notice.
    NotificationHub::shared().observe(Notifications::IndexChanged, &observer, [this](const QVariantMap& info) {
      ++indexChanges;
      domains = info.value(Notifications::ChangedDomainsKey).toStringList();
    });
  }
  // Once the poll has read its reply and sleeps (or has ended), wakes it; what it then asks has
  // reached the service on return.
  void tick() {
    // A poll that has ended leaves no sleeper, so the first condition lets a tick after the job's
    // end go through instead of timing out. A failed ASSERT here returns from tick() alone; the
    // calling test goes on.
    ASSERT_TRUE(runUntil([&] { return !store.isPolling() || clock.sleepers() > 0; }));
    clock.advance(CardIngestStore::kPollInterval);
    service.awaitAskedSoFar();
  }

  FakeService service;
  ManualClock clock;
  CardIngestStore store{service.baseUrl(), clock};
  QObject observer;
  int indexChanges = 0;
  QStringList domains;
};

TEST_F(CardIngestStoreTest, AMountedCameraCardIsOfferedOnceAndBecomesTheSource) {
  EXPECT_TRUE(store.primaryTarget.endsWith("/Orvane-Ingest"));
  service.on("GET", "api/ingest/cards", {200, cards({kDisk, kCard})});
  // The argument is the mount path of the volume that has just appeared. It is no camera card, so
  // no prompt follows, although a camera card stands in the same list.
  await(store.refreshCards(QString("/media/me/Data")));
  EXPECT_EQ(store.detectedCards().size(), 2u);
  EXPECT_FALSE(store.promptCard());
  EXPECT_EQ(store.sourcePath, "/media/me/EOS");  // the camera card, not the first volume

  await(store.refreshCards(QString("/media/me/EOS")));
  ASSERT_TRUE(store.promptCard());
  store.dismissPrompt();
  // The same card is reported again after the dismissal and must not be offered a second time.
  await(store.refreshCards(QString("/media/me/EOS")));
  EXPECT_FALSE(store.promptCard());

  // A chosen source is never replaced by a card list.
  store.sourcePath = "/home/me/Import";
  await(store.refreshCards());
  EXPECT_EQ(store.sourcePath, "/home/me/Import");
}

TEST_F(CardIngestStoreTest, PlanFailuresSayWhyAndClearThePlan) {
  store.sourcePath = "/media/me/EOS";
  store.primaryTarget.clear();
  await(store.refreshPlan());
  // Without a primary target the store gives up before asking, and it must not stay marked as
  // planning.
  EXPECT_EQ(service.count("POST", "api/ingest/plan"), 0);
  EXPECT_FALSE(store.isPlanning());

  store.primaryTarget = "/home/me/Archive";
  service.on("POST", "api/ingest/plan", {409, R"({"detail":"目标文件夹不能在源卡里"})"});
  await(store.refreshPlan());
  EXPECT_EQ(store.errorMessage(), "目标文件夹不能在源卡里");
  EXPECT_FALSE(store.plan());
  // A detail that is not text cannot be shown, so the message falls back to the HTTP status.
  service.on("POST", "api/ingest/plan", {409, R"({"detail":7})"});
  await(store.refreshPlan());
  EXPECT_EQ(store.errorMessage(), "HTTP 409");
  // back() is the latest of the two requests sent; it shows the template and the degrade choice
  // that go out when nobody has set them.
  const auto sent = QJsonDocument::fromJson(service.requests("POST", "api/ingest/plan").back().body).object();
  EXPECT_EQ(sent["template"].toString(), "yyyy_ymd");
  EXPECT_EQ(sent["allow_offline_backup_degrade"].toBool(), true);
  EXPECT_EQ(sent["backup_target"].toString(), "");
}

TEST_F(CardIngestStoreTest, AStartPollsUntilTheJobEndsThenTellsTheLibrary) {
  store.sourcePath = "/media/me/EOS";
  service.on("POST", "api/ingest/start", {200, statusWord("running")});
  // The replies are served in turn: the first poll finds the job running and must sleep again, the
  // second finds it completed and must end.
  service.onSequence("GET", "api/ingest/status", {{200, statusWord("running")}, {200, statusWord("completed")}});
  await(store.startIngest());
  EXPECT_TRUE(store.isPolling());
  EXPECT_EQ(service.count("GET", "api/ingest/status"), 0);  // the first poll waits 0.8 s
  tick();
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/ingest/status") == 1; }));
  // The poll asleep again once the running reply is read: a tick before that wakes nobody.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  tick();
  ASSERT_TRUE(runUntil([&] { return indexChanges == 1; }));
  EXPECT_EQ(store.status()->status, "completed");
  EXPECT_EQ(domains, (QStringList{"gallery", "bursts", "gps", "drives"}));
  // One more interval passes after the end, and the count staying at 2 shows that no poll is left
  // to wake.
  tick();
  EXPECT_EQ(service.count("GET", "api/ingest/status"), 2);
}

TEST_F(CardIngestStoreTest, AFailedPollEndsQuietlyAndResumeBeforeAnyStatusSendsNoJob) {
  service.on("POST", "api/ingest/resume", {200, statusWord("running")});
  service.on("GET", "api/ingest/status", {500, "{}"});
  await(store.resumeIngest());
  // With no status read yet there is no job to name, so job_id goes out as an empty string.
  EXPECT_EQ(QJsonDocument::fromJson(service.requests("POST", "api/ingest/resume").front().body).object()["job_id"],
            "");
  tick();
  ASSERT_TRUE(runUntil([&] { return !store.isPolling(); }));
  // The failed poll changes nothing but the polling itself: the last known status stays, and no
  // error is raised.
  EXPECT_EQ(store.status()->status, "running");
  EXPECT_FALSE(store.errorMessage());

  // A failed start's words stay through a stop that works.
  store.sourcePath = "/media/me/EOS";
  service.on("POST", "api/ingest/start", {409, R"({"detail":"已有入库任务在运行。"})"});
  service.on("POST", "api/ingest/stop", {200, statusWord("stopped")});
  await(store.startIngest());
  await(store.stopIngest());
  // The stop succeeded and updated the status, yet the error of the earlier start is still there
  // for the user to read.
  EXPECT_EQ(store.errorMessage(), "已有入库任务在运行。");
  EXPECT_EQ(store.status()->status, "stopped");
}

// Any status from 200 to 299 is an answer for every ingest call.
TEST_F(CardIngestStoreTest, AnyTwoHundredIsAnAnswerForEveryCall) {
  // The source is empty at this point, so the camera card in this reply also becomes the source
  // that the plan and the start below go out with.
  service.on("GET", "api/ingest/cards", {201, cards({kCard}, R"({"idle":true,"job_id":"j0","status":"idle"})")});
  await(store.refreshCards());
  EXPECT_EQ(store.detectedCards().size(), 1u);
  EXPECT_EQ(store.status()->jobId, "j0");

  store.primaryTarget = "/home/me/Archive";
  service.on("POST", "api/ingest/plan",
             {202, R"({"source_path":"/media/me/EOS","primary_target":"/home/me/Archive","backup_target":"",)"
                   R"("template":"yyyy_ymd","total_files":3,"date_fallback_count":0,"primary_need_bytes":30,)"
                   R"("primary_free_bytes":900,"primary_space_ok":true,"primary_skip_count":0,)"
                   R"("conflict_rename_count":0,"backup_configured":false,"backup_available":false,)"
                   R"("backup_offline":false,"backup_reason":"","backup_need_bytes":0,"backup_free_bytes":0,)"
                   R"("backup_space_ok":true,"backup_skip_count":0})"});
  await(store.refreshPlan());
  EXPECT_TRUE(store.plan()) << store.errorMessage().value_or("").toStdString();
  EXPECT_FALSE(store.errorMessage());

  service.on("POST", "api/ingest/start", {201, statusWord("running")});
  service.on("GET", "api/ingest/status", {203, statusWord("completed")});
  await(store.startIngest());
  EXPECT_FALSE(store.errorMessage());
  // The completed reply is already set up, but the poll has to wait for the clock, so the start's
  // own answer still stands.
  EXPECT_EQ(store.status()->status, "running");
  tick();
  ASSERT_TRUE(runUntil([&] { return !store.isPolling(); }));
  EXPECT_EQ(store.status()->status, "completed");
  EXPECT_EQ(indexChanges, 1);

  service.on("POST", "api/ingest/stop", {202, statusWord("stopped")});
  await(store.stopIngest());
  EXPECT_EQ(store.status()->status, "stopped");
  service.on("POST", "api/ingest/resume", {201, statusWord("paused")});
  await(store.resumeIngest());
  EXPECT_FALSE(store.errorMessage());
  EXPECT_EQ(store.status()->status, "paused");
}

}  // namespace
