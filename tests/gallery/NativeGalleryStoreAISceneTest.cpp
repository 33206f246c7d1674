/*
 * Follows one scene recognition run of the gallery store: a POST starts the job, status polls 0.65
 * s apart report on it, and a finished job reloads the gallery. The fake service scripts the
 * replies and a manual clock holds the polls back, so each test decides when the next one goes
 * out. start() and poll() leave the store either asleep until its next poll or finished, and the
 * tests read progress, message and error at those points. They also count gallery requests,
 * because only a run that ends as done may reload.
 */
#include "gallery/NativeGalleryStore.h"

#include "core/Paths.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QFile>
#include <QLocale>


#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kStart = QStringLiteral("api/ai/apple_refresh");
const QString kStatus = QStringLiteral("api/ai/apple_refresh/status");

class NativeGalleryStoreAISceneTest : public ::testing::Test {
 protected:
  // The locale is fixed because the messages group digits, as in "1,234". The snapshot file is
  // removed before the store is built, so nothing saved by an earlier test is there for it to
  // find.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));
    fake.on("GET", "api/gallery", {200, R"({"stacks":[],"total_stacks":0})"});
    store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  }

  // The run is waiting for its next poll, or over.
  bool waiting() const { return clock.sleepers() > 0 || !store->isAISceneRunning(); }
  // Waiting for the POST alone would be too early, since its reply may still be on the way. The
  // second condition holds once the store sleeps on the clock or the run has ended, as it does
  // when the first reply already says done.
  void start() {
    store->startAISceneRefresh();
    ASSERT_TRUE(runUntil([&] { return fake.count("POST", kStart) > 0 && waiting(); }));
  }
  // Lets the next poll go out and waits until its answer is taken in.
  void poll() {
    // Checks the interval from both sides: after 649 ms the poll count must be unchanged, and 1 ms
    // more, 650 ms in all, must release exactly one poll. It needs a run asleep on the clock, so
    // call start() or another poll() first.
    const int polls = fake.count("GET", kStatus);
    clock.advance(649ms);
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(fake.count("GET", kStatus), polls) << "polled before 0.65 s";
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return fake.count("GET", kStatus) == polls + 1 && waiting(); }));
  }
  QString message() const { return store->aiSceneMessage().value_or("<none>"); }
  QString error() const { return store->aiSceneError().value_or("<none>"); }
  int reloads() const { return fake.count("GET", "api/gallery"); }

  FakeService fake;
  ManualClock clock;
  std::unique_ptr<NativeGalleryStore> store;
};

TEST_F(NativeGalleryStoreAISceneTest, ProgressWhilePollingThenReload) {
  fake.on("POST", kStart, {200, R"({"status":"starting","total":9})"});
  // The percentages cover the limits of the progress value: 40 becomes 0.4, 150 is capped at 1.0
  // and -5 is raised to 0.0.
  fake.onSequence("GET", kStatus,
                  {{200, R"({"status":"running","percent":40,"updated":3})"},
                   {200, R"({"status":"running","percent":150,"updated":3,"offline":2})"},
                   {200, R"({"status":"running","percent":-5,"updated":1234})"},
                   {200, R"({"status":"done","percent":100,"updated":1234,"offline":0})"}});
  store->startAISceneRefresh();
  EXPECT_TRUE(store->isAISceneRunning());
  EXPECT_EQ(message(), "正在读取本机可访问的未分类照片…");
  ASSERT_TRUE(runUntil([&] { return waiting(); }));
  const auto sent = fake.requests("POST", kStart);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, (QList<std::pair<QString, QString>>{{"limit", "0"}}));
  EXPECT_TRUE(sent[0].body.isEmpty());

  store->startAISceneRefresh();  // one run at a time
  EXPECT_EQ(message(), "正在读取本机可访问的未分类照片…");

  poll();
  EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 0.4);
  EXPECT_EQ(message(), "识别中 · 已更新 3 张");
  poll();
  EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 1.0);
  EXPECT_EQ(store->aiSceneOffline(), 2);
  // This reply has both updated 3 and offline 2, and the offline text takes precedence over the
  // count of updated photos.
  EXPECT_EQ(message(), "识别中 · 外接盘未挂载，2 张原图会先跳过");
  poll();
  EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 0.0);
  // The third reply has no offline field, which counts as 0: the 2 from the reply before it is not
  // carried over.
  EXPECT_EQ(store->aiSceneOffline(), 0);
  EXPECT_EQ(message(), "识别中 · 已更新 1,234 张");
  EXPECT_EQ(reloads(), 0);
  poll();
  EXPECT_FALSE(store->isAISceneRunning());
  EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 1.0);
  EXPECT_EQ(message(), "已识别 1,234 张");
  EXPECT_FALSE(store->aiSceneError());
  ASSERT_TRUE(runUntil([&] { return reloads() == 1 && !store->isLoading(); }));
  EXPECT_EQ(fake.count("POST", kStart), 1);
}

TEST_F(NativeGalleryStoreAISceneTest, DoneTexts) {
  struct Case {
    const char* name;
    QByteArray start;
    std::vector<QByteArray> polls;
    QString text;
  };
  // A run that is done with its first reply reports offline originals if there are any. After
  // polling, five updated photos are enough for the count to be named, even with 7 offline, while
  // four give the general text.
  const Case cases[] = {
      {"done at once, drives offline", R"({"status":"done","offline":3})", {},
       "本机可读取的照片已检查完；外接盘未挂载，3 张原图仍待识别"},
      {"done at once, nothing offline", R"({"status":"done","updated":40})", {}, "本机可读取的未分类照片已检查完"},
      {"fewer than five updated", R"({"status":"running"})", {R"({"status":"done","updated":4,"offline":0})"},
       "本机可读取的未分类照片已检查完"},
      {"five updated", R"({"status":"running"})", {R"({"status":"done","updated":5,"offline":7})"}, "已识别 5 张"},
  };
  for (const Case& c : cases) {
    // One store serves every row, so the request log is emptied first. start() waits for a POST
    // count above zero and the last check wants exactly one reload; both would be misled by
    // requests from the row before.
    fake.clearRequests();
    fake.on("POST", kStart, {200, c.start});
    std::vector<FakeService::Reply> polls;
    for (const QByteArray& body : c.polls) polls.push_back({200, body});
    fake.onSequence("GET", kStatus, polls);
    start();
    for (size_t i = 0; i < c.polls.size(); ++i) poll();
    EXPECT_FALSE(store->isAISceneRunning()) << c.name;
    EXPECT_EQ(message(), c.text) << c.name;
    EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 1.0) << c.name;
    EXPECT_TRUE(runUntil([&] { return reloads() == 1 && !store->isLoading(); })) << c.name;
  }
}

TEST_F(NativeGalleryStoreAISceneTest, RunsThatEndWithoutDone) {
  // Error and message differ by where the failure arose. A bad HTTP status or an unreadable body
  // gets the prefix "识别失败：" in the message only, while a reason given by the job, or "识别中断" when
  // it gives none, appears unchanged in both.
  struct Case {
    const char* name;
    FakeService::Reply start;
    std::vector<FakeService::Reply> polls;
    QString error;
    QString message;
  };
  // In the first row the status code decides: the body says done, but with a 500 the run still
  // fails. A "status" that is a number is a format error, whereas an absent one ends the run as
  // interrupted.
  const Case cases[] = {
      {"start refused", {500, R"({"status":"done"})"}, {}, "服务器响应无效。", "识别失败：服务器响应无效。"},
      {"start unreadable", {200, R"({"status":5})"}, {}, "未能读取数据，因为它的格式不正确。",
       "识别失败：未能读取数据，因为它的格式不正确。"},
      {"job failed with a reason", {200, R"({"status":"running"})"},
       {{200, R"({"status":"running","percent":30})"}, {200, R"({"status":"failed","percent":60,"error":"模型文件缺失"})"}},
       "模型文件缺失", "模型文件缺失"},
      {"job ended without a reason", {200, R"({"status":"running"})"}, {{200, R"({"status":"cancelled","percent":30})"}},
       "识别中断", "识别中断"},
      {"no status", {200, R"({})"}, {}, "识别中断", "识别中断"},
      {"poll unreadable", {200, R"({"status":"running"})"}, {{200, "busy"}}, "未能读取数据，因为它的格式不正确。",
       "识别失败：未能读取数据，因为它的格式不正确。"},
  };
  for (const Case& c : cases) {
    fake.clearRequests();
    fake.on("POST", kStart, c.start);
    fake.onSequence("GET", kStatus, c.polls);
    start();
    for (size_t i = 0; i < c.polls.size(); ++i) poll();
    EXPECT_FALSE(store->isAISceneRunning()) << c.name;
    EXPECT_EQ(error(), c.error) << c.name;
    EXPECT_EQ(message(), c.message) << c.name;
    // Lets outstanding work drain before the count is read, so that a reload started by the failed
    // run would have shown up.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(reloads(), 0) << c.name;
  }
}

// An error status while the job runs is a failed poll, not the job's end: the store keeps
// following the job, and gives up with the status only after several in a row.
TEST_F(NativeGalleryStoreAISceneTest, ErrorRepliesToAPollAreRetried) {
  const FakeService::Reply busy{503, R"({"detail":"database is locked"})"};
  fake.on("POST", kStart, {200, R"({"status":"running"})"});
  // Three of these five polls fail, but the running reply after the second breaks the row, so the
  // count of failures starts afresh and the job is followed to its end.
  fake.onSequence("GET", kStatus,
                  {busy, busy, {200, R"({"status":"running","percent":50,"updated":2})"}, busy,
                   {200, R"({"status":"done","updated":9})"}});
  start();
  for (int i = 0; i < 5; ++i) poll();
  EXPECT_FALSE(store->isAISceneRunning());
  EXPECT_FALSE(store->aiSceneError());
  EXPECT_EQ(message(), "已识别 9 张");
  EXPECT_TRUE(runUntil([&] { return reloads() == 1; }));

  fake.clearRequests();
  fake.onSequence("GET", kStatus, {{200, R"({"status":"running","percent":20})"}, busy, {500, "{}"}, busy});
  start();
  // One good poll and two failed ones: the run goes on. The next failure is the third in a row and
  // ends it, reporting the status of that last reply, 503 rather than the 500 before it. Progress
  // stays at the 0.2 of the last good poll.
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_TRUE(store->isAISceneRunning());
  poll();
  EXPECT_FALSE(store->isAISceneRunning());
  EXPECT_EQ(error(), "服务器响应无效（HTTP 503）。");
  EXPECT_EQ(message(), "识别失败：服务器响应无效（HTTP 503）。");
  EXPECT_DOUBLE_EQ(store->aiSceneProgress(), 0.2);
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(reloads(), 0);
}

}  // namespace
