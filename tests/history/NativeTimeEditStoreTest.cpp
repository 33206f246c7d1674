/*
 * Drives the time-edit store through preview, apply, poll and undo against a fake HTTP service and
 * a manual clock, then checks the records it decodes on their own. Each store test first scripts
 * replies per method and path, runs the store's tasks to their end, and then reads the store's
 * state and the requests the service recorded. Job state carries over within a test: an apply
 * leaves the job that a later undo works on, so the order of scripted replies and calls matters.
 * Notifications are watched through the shared hub.
 */
#include "history/NativeTimeEditStore.h"

#include "core/Json.h"
#include "core/NotificationHub.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Builds one job reading with every field present, since decoding refuses a reading that lacks
// error or finished_at. Its skipped count is fixed at 0, so a notice about skipped files cannot
// come from a reading.
QByteArray reading(const QString& status, bool canUndo = false, qint64 percent = 0) {
  return QJsonDocument(QJsonObject{{"job_id", "j1"}, {"status", status}, {"mode", "offset"}, {"total", 3},
                                   {"processed", 1}, {"succeeded", 1}, {"failed", 0}, {"skipped", 0},
                                   {"percent", percent}, {"error", ""}, {"finished_at", ""}, {"can_undo", canUndo}})
      .toJson();
}

const QByteArray kStarted = R"({"job_id":"j1","status":"queued","total":3,"skipped":0})";
// The valid count of 2 is what the failure test looks for to tell that this preview is still held.
// The optional fields are left out on purpose, and the records test relies on that too.
const QByteArray kPreview = R"({"total":2,"valid":2,"skipped":0,"samples":[]})";

class NativeTimeEditStoreTest : public ::testing::Test {
 protected:
  // Looks at the latest request to the path, so earlier ones in the same test don't interfere.
  // With nothing sent it gives an empty object, on which a check that a key is absent passes by
  // itself; pair such checks with one for a value that must be there.
  QJsonObject sentBody(const QString& path) {
    const auto sent = fake.requests("POST", path);
    return sent.empty() ? QJsonObject{} : QJsonDocument::fromJson(sent.back().body).object();
  }
  // Runs an apply that needs several readings. The task is started but not awaited at first,
  // because it sleeps on the manual clock and only this loop moves that clock. Each pass waits
  // until the store either sleeps or has finished, then advances one poll interval. Three
  // unfinished readings followed by a final one take three advances. The loop relies on
  // isApplying() being true as soon as apply() returns; otherwise it would end at once.
  void applyToEnd() {
    auto task = store.apply({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true);
    // Each reading arrives over the wire; the next waits for the clock.
    while (runUntil([&] { return clock.sleepers() > 0 || !store.isApplying(); }, 5s) && store.isApplying()) {
      clock.advance(std::chrono::milliseconds(NativeTimeEditStore::kPollIntervalMs));
    }
    await(std::move(task));
  }

  FakeService fake;
  ManualClock clock;
  // Declared last because its initializer uses the service's address and the clock's pointer.
  // Members are destroyed in reverse order, so the store also goes before both of them.
  NativeTimeEditStore store{fake.baseUrl(), &clock};
};

TEST_F(NativeTimeEditStoreTest, TheRequestBodyCarriesTheTargetOnlyInTheSetMode) {
  fake.on("POST", "api/photos/time/preview", {200, kPreview});
  // A date is passed although the mode is offset, so the missing target_datetime below shows that
  // the mode decides, not whether a date was given. No argument stands for allow_no_exif, yet the
  // body must carry it as true.
  await(store.previewEdit({"/a.jpg", "/b.jpg"}, TimeEditMode::offset, -1, -2, -3, 7, QDateTime::currentDateTime(), false));
  QJsonObject body = sentBody("api/photos/time/preview");
  EXPECT_FALSE(body.contains("target_datetime"));
  EXPECT_EQ(body.value("mode").toString(), "offset");
  EXPECT_EQ(body.value("days").toInt(), -1);
  EXPECT_EQ(body.value("hours").toInt(), -2);
  EXPECT_EQ(body.value("minutes").toInt(), -3);
  EXPECT_EQ(body.value("seconds").toInt(), 7);
  EXPECT_TRUE(body.value("allow_no_exif").toBool());
  EXPECT_FALSE(body.value("update_file_time").toBool());
  EXPECT_EQ(body.value("paths").toArray().size(), 2);

  const QDateTime target(QDate(2024, 3, 5), QTime(8, 9, 10));
  await(store.previewEdit({"/a.jpg"}, TimeEditMode::set, 0, 0, 0, 0, target, true));
  body = sentBody("api/photos/time/preview");
  EXPECT_EQ(body.value("target_datetime").toString(), "2024-03-05 08:09:10");
  EXPECT_TRUE(body.value("update_file_time").toBool());
  // Local wall time, whatever zone the date was made in.
  const QDateTime utc = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
  // The expected text is computed from the machine's own zone, so the test holds anywhere. In a
  // zone eight hours ahead of UTC, noon becomes "2024-03-05 20:00:00".
  EXPECT_EQ(NativeTimeEditStore::targetText(utc), utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
}

TEST_F(NativeTimeEditStoreTest, PreviewFailuresKeepTheLastPreviewAndShowTheRawReply) {
  fake.on("POST", "api/photos/time/preview", {200, kPreview});
  await(store.previewEdit({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  ASSERT_TRUE(store.preview());
  struct Case {
    int status;
    QByteArray body;
    QString error;
  };
  // Broken JSON of 309 bytes: 9 for the opening and 300 of filler. The message quotes only the
  // first 160, so the opening and 151 filler characters.
  const QByteArray longBody = "{\"total\":" + QByteArray(300, 'x');
  // For a refused status the reply follows the prefix as it came: a JSON detail is not unpacked,
  // and an empty reply leaves the prefix alone. A 200 that can't be decoded gets a different
  // message, with the cut applied.
  for (const Case& c : {Case{404, "not here", "预览失败：not here"},
                        Case{400, R"({"detail":"bad"})", R"(预览失败：{"detail":"bad"})"},
                        Case{500, "", "预览失败："},
                        Case{200, longBody, "预览失败：响应无法解析：" + QString::fromLatin1(longBody.left(160))}}) {
    fake.on("POST", "api/photos/time/preview", {c.status, c.body});
    await(store.previewEdit({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
    EXPECT_EQ(store.errorMessage(), c.error);
    EXPECT_EQ(store.preview()->valid, 2) << "the earlier preview stays";
    EXPECT_FALSE(store.isPreviewing());
  }
  fake.on("POST", "api/photos/time/preview", {201, kPreview});
  await(store.previewEdit({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  EXPECT_FALSE(store.errorMessage()) << "any 2xx passes";

  // A second preview while one runs sends nothing.
  fake.on("POST", "api/photos/time/preview", {200, kPreview, 100ms});
  const int before = fake.count("POST", "api/photos/time/preview");
  // Held without awaiting, and its reply is delayed by 100 ms, so the second call arrives while
  // this one is still running.
  auto first = store.previewEdit({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true);
  await(store.previewEdit({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  await(std::move(first));
  EXPECT_EQ(fake.count("POST", "api/photos/time/preview") - before, 1);
}

TEST_F(NativeTimeEditStoreTest, ApplyPollsEveryHalfSecondUntilAFinalWordAndHintsTwice) {
  // The 5 skipped files appear only in this start reply, while the readings all say 0. The notice
  // checked below must therefore come from the start reply.
  fake.on("POST", "api/photos/time/apply", {200, R"({"job_id":"j1","status":"queued","total":9,"skipped":5})"});
  fake.onSequence("GET", "api/photos/time/job/j1",
                  {{200, reading("reading")}, {200, reading("applying")}, {200, reading("mystery")},
                   {200, reading("stopped", true, 40)}});
  int hints = 0;
  // Passed to the hub as the observer's context. It is declared after the counter that the lambda
  // captures by reference, so it is destroyed first.
  QObject guard;
  NotificationHub::shared().observe(Notifications::TaskActivityHint, &guard, [&](const QVariantMap&) { ++hints; });
  applyToEnd();
  EXPECT_EQ(fake.count("GET", "api/photos/time/job/j1"), 4) << "an unknown word keeps the poll going";
  ASSERT_TRUE(store.job());
  EXPECT_EQ(store.job()->status, "stopped");
  EXPECT_EQ(store.notice(), "跳过 5 个不可修改的文件");
  EXPECT_FALSE(store.isApplying());
  // Four readings but two hints, so hints are not tied to each reading.
  EXPECT_EQ(hints, 2);

  // A first reading that is already final: one reading, no pause.
  fake.on("POST", "api/photos/time/apply", {200, kStarted});
  fake.on("GET", "api/photos/time/job/j1", {200, reading("done", true, 100)});
  fake.clearRequests();
  // Awaited directly, without applyToEnd(): nothing advances the clock here, so a store that
  // paused after a final reading would never finish.
  await(store.apply({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  EXPECT_EQ(fake.count("GET", "api/photos/time/job/j1"), 1);
  EXPECT_FALSE(store.notice()) << "no skipped files, no notice";
}

TEST_F(NativeTimeEditStoreTest, ApplyFailuresAreToldAndAFailedReadingEndsThePoll) {
  fake.on("POST", "api/photos/time/apply", {409, "busy"});
  await(store.apply({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  EXPECT_EQ(store.errorMessage(), "启动修改失败：busy");
  EXPECT_FALSE(store.job());
  EXPECT_FALSE(store.isApplying());

  fake.on("POST", "api/photos/time/apply", {200, kStarted});
  // The second reading arrives with status 200 but has no status field. It fails in decoding, not
  // in transport, and that alone must end the poll.
  fake.onSequence("GET", "api/photos/time/job/j1", {{200, reading("applying")}, {200, R"({"job_id":"j1"})"}});
  applyToEnd();
  ASSERT_TRUE(store.errorMessage());
  EXPECT_TRUE(store.errorMessage()->startsWith("读取修改进度失败：")) << store.errorMessage()->toStdString();
  EXPECT_EQ(store.job()->status, "applying") << "the last reading stays";
  EXPECT_FALSE(store.isApplying());
}

TEST_F(NativeTimeEditStoreTest, UndoOutcomesBecomeANoticeOrAnErrorAndOnlyACleanOneTellsTheApp) {
  struct Case {
    QByteArray body;
    std::optional<QString> notice;
    std::optional<QString> error;
    bool posts;
  };
  // Parts with a zero count are left out of the error text: the last row restores and fails
  // nothing, so only the skipped part remains. The skipped number may come from conflict_count or,
  // without it, from the length of conflicts; both rows give 2. An undo that was already done is a
  // notice, yet it posts nothing.
  const std::vector<Case> cases{
      {R"({"job_id":"j1","restored":7,"failed":0})", "已撤销本次修改，恢复 7 张照片", std::nullopt, true},
      {R"({"job_id":"j1","restored":0,"failed":0,"already_undone":true})", "该批次已完成撤销，不能重复撤销", std::nullopt, false},
      {R"({"job_id":"j1","restored":12,"failed":1,"conflict_count":2})", std::nullopt,
       "已还原 12 张 · 跳过 2 张（外部修改/同路径替换冲突保护） · 1 张失败", false},
      {R"({"job_id":"j1","restored":0,"failed":0,"conflicts":[{"path":"/a","reason":"m"},{"path":"/b","reason":"m"}]})",
       std::nullopt, "跳过 2 张（外部修改/同路径替换冲突保护）", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    fake.on("POST", "api/photos/time/apply", {200, kStarted});
    fake.on("GET", "api/photos/time/job/j1", {200, reading("done", true, 100)});
    await(store.apply({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
    fake.on("POST", "api/photos/time/undo/j1", {200, c.body});
    // Swapped in only after the apply has finished with an undoable job. Set earlier, the apply
    // would read can_undo as false and the undo would send nothing.
    fake.on("GET", "api/photos/time/job/j1", {200, reading("undone", false, 100)});
    QStringList order;
    QObject guard;
    for (const QString& name : {Notifications::RefreshGallery, Notifications::IndexChanged}) {
      // The name is captured by value because the loop variable is gone by the time the hub calls
      // back. The list is shared by reference, so it records the order across both names.
      NotificationHub::shared().observe(name, &guard, [&order, name](const QVariantMap& info) {
        order << name;
        if (name == Notifications::IndexChanged) {
          EXPECT_EQ(info.value(Notifications::ChangedDomainsKey).toStringList(),
                    (QStringList{"gallery", "gps", "bursts", "duplicates"}));
        }
      });
    }
    await(store.undo());
    // Lets pending events run before the checks, so that a late notification would still show up
    // in the order list.
    drainEvents();
    EXPECT_EQ(store.notice(), c.notice);
    EXPECT_EQ(store.errorMessage(), c.error);
    const QStringList expected =
        c.posts ? QStringList{Notifications::RefreshGallery, Notifications::IndexChanged} : QStringList{};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(fake.requests("POST", "api/photos/time/undo/j1").back().body, "{}");
    EXPECT_EQ(store.job()->status, "undone") << "the job is read again";
  }

  // Nothing to undo: nothing is sent.
  const int sent = fake.count("POST", "api/photos/time/undo/j1");
  await(store.undo());
  EXPECT_EQ(fake.count("POST", "api/photos/time/undo/j1"), sent) << "can_undo is false now";
  // A refused undo keeps the job; a failed reading afterwards drops it.
  fake.on("GET", "api/photos/time/job/j1", {200, reading("done", true, 100)});
  // The last case left a job that can't be undone, so a fresh apply is needed before an undo
  // request goes out and meets the 409.
  await(store.apply({"/a.jpg"}, TimeEditMode::offset, 0, 1, 0, 0, {}, true));
  fake.on("POST", "api/photos/time/undo/j1", {409, "running"});
  await(store.undo());
  EXPECT_EQ(store.errorMessage(), "撤销失败：running");
  EXPECT_TRUE(store.job());
  fake.on("POST", "api/photos/time/undo/j1", {200, R"({"job_id":"j1","restored":1,"failed":0})"});
  fake.on("GET", "api/photos/time/job/j1", {500, "gone"});
  await(store.undo());
  EXPECT_FALSE(store.job());
  EXPECT_FALSE(store.isUndoing());
}

TEST(TimeEditRecordsTest, DecodingIsStrictWhereTheRecordsSayAndTheStatusWordsAreExact) {
  EXPECT_FALSE(TimeEditModes::fromRawValue("Offset"));
  EXPECT_EQ(TimeEditModes::fromRawValue("set"), TimeEditMode::set);
  TimeEditRequestBody body;
  EXPECT_FALSE(body.encoded().contains("target_datetime"));
  body.targetDatetime = "2024-01-02 03:04:05";
  EXPECT_EQ(body.encoded().value("target_datetime").toString(), "2024-01-02 03:04:05");

  const QByteArray full = reading("done");
  EXPECT_TRUE(json::decode<TimeEditJobStatus>(full));
  // Both keys must be present and hold a value: each is tried once missing and once as null, and
  // either way the whole reading is refused.
  for (const char* key : {"error", "finished_at"}) {
    QJsonObject object = QJsonDocument::fromJson(full).object();
    object.remove(key);
    EXPECT_FALSE(json::decode<TimeEditJobStatus>(QJsonDocument(object).toJson())) << key;
    object.insert(key, QJsonValue::Null);
    EXPECT_FALSE(json::decode<TimeEditJobStatus>(QJsonDocument(object).toJson())) << key;
  }
  struct Word {
    const char* status;
    bool running;
    bool finished;
  };
  // Matching is by exact word. "Done" and "cancelled" are neither running nor finished, so code
  // must not treat not running as finished; the poll test shows an unknown word being polled past.
  for (const Word& w : {Word{"queued", true, false}, Word{"applying", true, false}, Word{"stopped", false, true},
                        Word{"undo_conflict", false, true}, Word{"Done", false, false}, Word{"cancelled", false, false}}) {
    TimeEditJobStatus job;
    job.status = w.status;
    EXPECT_EQ(job.isRunning(), w.running) << w.status;
    EXPECT_EQ(job.isFinished(), w.finished) << w.status;
  }
  const auto preview = json::decode<TimeEditPreviewResponse>(kPreview);
  ASSERT_TRUE(preview);
  EXPECT_FALSE(preview->willSkip);
  EXPECT_FALSE(preview->skippedItems);
  EXPECT_FALSE(json::decode<TimeEditPreviewResponse>(R"({"total":1,"valid":1,"skipped":0})"));
  const auto undo = json::decode<TimeEditUndoResponse>(R"({"job_id":"j","restored":1,"failed":0})");
  ASSERT_TRUE(undo);
  EXPECT_FALSE(undo->conflictCount || undo->alreadyUndone || undo->conflicts || undo->failures || undo->message);

  // A missing status counts as not skipped, and neither case nor a trailing space is forgiven.
  for (const auto& [status, skipped] : std::vector<std::pair<std::optional<QString>, bool>>{
           {std::nullopt, false}, {"skipped", true}, {"Skipped", false}, {"skipped ", false}}) {
    TimeEditSample sample{"/p", "p", "b", "a", status};
    EXPECT_EQ(sample.isSkipped(), skipped);
    if (!status) {
      // The id joins the first and fourth values with no separator: "/p" and "a" give "/pa".
      EXPECT_EQ(sample.id(), "/pa");
    }
  }
}

}  // namespace
