/*
 * Runs the operation history store against a fake HTTP service and checks both what it asks for
 * and what it then shows. A test programs the answer of a route, lets the store make its request,
 * waits for it to finish, then reads the store's state and the requests the fake recorded.
 * Programming a route again replaces its answer, which is how one test walks the list through
 * several states. Answers with a delay make requests overlap, so that it can be checked which
 * reply wins.
 */
#include "history/NativeOperationHistoryStore.h"

#include "core/NotificationHub.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QJsonObject summary(const QString& id, bool canUndo = true, const QString& kind = "trash") {
  return {{"op_id", id},          {"kind", kind},        {"title", "t"},     {"summary", "s"},  {"created_at", "2024-05-01T10:00:00"},
          {"finished_at", ""},    {"status", "done"},    {"total", 1},       {"succeeded", 1},  {"failed", 0},
          {"skipped", 0},         {"undone", 0},         {"conflict_count", 0}, {"undo_capability", "full"},
          {"can_undo", canUndo},  {"limitation", ""},    {"error", ""}};
}

// The total follows the ids, so an empty list gives no operations and a total of 0.
QByteArray list(const QStringList& ids) {
  QJsonArray ops;
  for (const auto& id : ids) ops.append(summary(id));
  return QJsonDocument(QJsonObject{{"operations", ops}, {"total", ids.size()}}).toJson();
}

// The path is built from the id ("a" gives /a/a.jpg), so the details of two operations differ in
// their entries as well as in op_id.
QByteArray detail(const QString& id) {
  return QJsonDocument(QJsonObject{{"op_id", id},
                                   {"kind", "trash"},
                                   {"entries", QJsonArray{QJsonObject{{"file_path", "/a/" + id + ".jpg"},
                                                                      {"status", "restorable"},
                                                                      {"write_mode", "trash"},
                                                                      {"error", ""}}}}})
      .toJson();
}

// Built directly rather than decoded: undo() takes the operation from its caller, which need not
// have loaded a list first.
OperationHistorySummary op(const QString& id, bool canUndo = true) {
  OperationHistorySummary s;
  s.opId = id;
  s.kind = "trash";
  s.canUndo = canUndo;
  return s;
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.on("GET", "api/history/operations", {200, list({"a", "b"})});
    // c has a detail too although the first list holds just a and b, because later lists bring it
    // in and make it the selection.
    for (const char* id : {"a", "b", "c"}) fake.on("GET", QString("api/history/operations/") + id, {200, detail(id)});
  }
  FakeService fake;
  // Declared after the fake, whose address it needs at construction, and therefore destroyed
  // before it.
  NativeOperationHistoryStore store{fake.baseUrl()};
};

TEST_F(HistoryStoreTest, LoadsTheListForTheFilterAndKeepsOrMovesTheSelection) {
  await(store.loadOperations());
  auto sent = fake.requests("GET", "api/history/operations");
  ASSERT_EQ(sent.size(), 1u);
  // Comparing lists of pairs also fixes their order, kind before limit. The last check of this
  // test relies on it when it reads the first pair.
  EXPECT_EQ(sent[0].query, (QList<std::pair<QString, QString>>{{"kind", "all"}, {"limit", "120"}}));
  EXPECT_EQ(store.selectedOpID(), "a");
  ASSERT_TRUE(store.detail());
  EXPECT_EQ(store.detail()->opId, "a");
  EXPECT_FALSE(store.isLoading());

  await(store.selectOperation("b"));
  // b now comes second, so a store that simply took the first row would end on c.
  fake.on("GET", "api/history/operations", {200, list({"c", "b"})});
  await(store.loadOperations());
  EXPECT_EQ(store.selectedOpID(), "b") << "a selection still listed stays";
  // b has left the list, so the selection falls to the first row. With no row left, in the next
  // step, selection and detail both become empty.
  fake.on("GET", "api/history/operations", {200, list({"c"})});
  await(store.loadOperations());
  EXPECT_EQ(store.selectedOpID(), "c");
  fake.on("GET", "api/history/operations", {200, list({})});
  await(store.loadOperations());
  EXPECT_FALSE(store.selectedOpID());
  EXPECT_FALSE(store.detail());

  fake.on("GET", "api/history/operations", {200, list({"a"})});
  await(store.loadOperations());
  fake.on("GET", "api/history/operations", {500, "{}"});
  await(store.loadOperations());
  EXPECT_EQ(store.errorMessage(), "读取操作历史失败（HTTP 500）");
  EXPECT_EQ(store.operations().size(), 1u) << "a failed load keeps the list";

  store.setFilter(OperationKindFilter::trash);
  fake.on("GET", "api/history/operations", {200, list({"a"})});
  await(store.loadOperations());
  EXPECT_EQ(fake.requests("GET", "api/history/operations").back().query.first().second, "trash");
}

TEST_F(HistoryStoreTest, AnswersThatArriveLateAreDropped) {
  // Detail of A arrives after B was selected: only B's shows.
  fake.on("GET", "api/history/operations/a", {200, detail("a"), 300ms});
  // Started but not awaited: its answer takes 300 ms, so the request for b overtakes it.
  auto late = store.selectOperation("a");
  await(store.selectOperation("b"));
  await(std::move(late));  // A's answer has come and been dropped
  // Both requests have finished by now, so this would read "a" if the last answer to arrive won.
  EXPECT_EQ(store.detail()->opId, "b");

  // A list for a filter since replaced never shows: the chips and the list agree.
  fake.on("GET", "api/history/operations", {200, list({"a"}), 300ms});
  auto replaced = store.loadOperations();
  store.setFilter(OperationKindFilter::gpsEdit);
  fake.on("GET", "api/history/operations", {200, list({"c"})});
  await(store.loadOperations());
  await(std::move(replaced));  // the old filter's list has come and been dropped
  ASSERT_EQ(store.operations().size(), 1u);
  EXPECT_EQ(store.operations()[0].opId, "c");
  // Two loads overlapped, and the dropped one must not leave the flag set.
  EXPECT_FALSE(store.isLoading());
}

TEST_F(HistoryStoreTest, UndoTurnsEachAnswerIntoItsNotice) {
  // Each row pairs an answer with the state it must leave. posts tells whether the index change is
  // announced: the rows that restore 3 or 2 items announce it, the rows that restore none do not.
  const struct {
    int status;
    QByteArray body;
    std::optional<QString> notice;
    std::optional<QString> error;
    int conflicts;
    bool posts;
  } cases[] = {
      {200, R"({"restored":3})", "已安全还原 3 项", {}, 0, true},
      {200, R"({"restored":0,"already_undone":true})", "该记录已完成撤销", {}, 0, false},
      {200, R"({"restored":2,"failed":1,"conflicts":[{"path":"/v/IMG_1.JPG","reason":"modified"}]})",
       "已安全还原 2 个 · 冲突跳过 1 个（已保护第三方修改） · 失败 1 个", {}, 1, true},
      {200, R"({"conflict_count":0,"conflicts":[{"path":"/a","reason":"x"},{"path":"/b","reason":"y"}]})", "已安全还原 0 项", {}, 2,
       false},
      {409, R"({"detail":"这次操作仍在进行"})", {}, "这次操作仍在进行", 0, false},
      {409, "not json", {}, "撤销失败（HTTP 409）", 0, false},
      {204, "", {}, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    fake.on("POST", "api/history/operations/a/undo", {c.status, c.body});
    int posted = 0;
    // The observer's owner and the counter live for one pass of the loop, so each case counts from
    // zero.
    QObject guard;
    NotificationHub::shared().observe(Notifications::IndexChanged, &guard, [&](const QVariantMap& info) {
      ++posted;
      EXPECT_EQ(info.value(Notifications::ChangedDomainsKey).toStringList(),
                (QStringList{"gallery", "gps", "bursts", "duplicates"}));
    });
    const int listsBefore = fake.count("GET", "api/history/operations");
    await(store.undo(op("a")));
    // Lets queued events run before the counter is read, so that a late notification is counted
    // too.
    drainEvents();
    EXPECT_EQ(store.undoNotice(), c.notice);
    if (c.error) {
      EXPECT_EQ(store.errorMessage(), c.error);
    }
    // The 204 row leaves error empty in the table because just the start of its message is fixed;
    // the rest is not compared.
    if (c.status == 204) {
      EXPECT_TRUE(store.errorMessage()->startsWith("撤销请求失败："));
    }
    // Counts the conflicts array, not conflict_count: the fourth row says 0 but lists two paths,
    // and two are expected.
    EXPECT_EQ(int(store.lastConflicts().size()), c.conflicts);
    EXPECT_EQ(posted, c.posts ? 1 : 0);
    // The list is loaded again once after an answered undo, a refused one (409) included, but not
    // after the 204.
    EXPECT_EQ(fake.count("GET", "api/history/operations") - listsBefore, c.status == 204 ? 0 : 1);
    EXPECT_FALSE(store.undoingOpID());
  }

  fake.clearRequests();
  await(store.undo(op("a", false)));
  EXPECT_EQ(fake.count("POST", "api/history/operations/a/undo"), 0) << "an operation that cannot be undone sends nothing";

  // One undo at a time.
  fake.on("POST", "api/history/operations/a/undo", {200, R"({"restored":1})", 200ms});
  // Left running on purpose: its answer takes 200 ms, so the second call finds an undo under way
  // and must send nothing.
  store.undo(op("a"));
  await(store.undo(op("a")));
  runUntil([&] { return !store.undoingOpID(); });
  EXPECT_EQ(fake.count("POST", "api/history/operations/a/undo"), 1);
}

TEST(HistoryStoreUrls, AnIdTravelsAsOnePathSegment) {
  NativeOperationHistoryStore store(QUrl("http://127.0.0.1:8792"));
  EXPECT_EQ(store.listUrl().toString(), "http://127.0.0.1:8792/api/history/operations?kind=all&limit=120");
  EXPECT_EQ(store.undoUrl("trash-1").toString(), "http://127.0.0.1:8792/api/history/operations/trash-1/undo");
  // "/" becomes %2F and "?" becomes %3F, so the id can neither add path segments nor start a
  // query. The path is read fully encoded because a decoded one would hide the difference.
  EXPECT_EQ(store.undoUrl("../scan/stop?x").path(QUrl::FullyEncoded), "/api/history/operations/..%2Fscan%2Fstop%3Fx/undo");
}

}  // namespace
