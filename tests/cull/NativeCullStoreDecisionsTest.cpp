/*
 * Covers moving through photos and groups, comparing, and the path of a decision through the
 * store. A decision changes the photo, counters, toast and undo history at once, then joins a
 * queue that saves to the service one request at a time. Undo and redo use the same queue and send
 * the whole restored decision. Tests that save therefore check local state straight away and wait
 * for the queue to empty before looking at what was sent.
 */
#include "CullStoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace culljson;
using Kind = CullFeedback::Kind;
using NativeCullStoreDecisionsTest = CullStoreFixture;

// Groups of 2, 3 (best is the middle one), 1 (best path empty) and 2 photos.
QJsonObject fourGroups(const QString& id = "s1") {
  return session(
      id, QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg"), photo("/p/a2.jpg")}, "/p/a1.jpg"),
                     group("g2", QJsonArray{photo("/p/b1.jpg"), photo("/p/b2.jpg"), photo("/p/b3.jpg")}, "/p/b2.jpg"),
                     group("g3", QJsonArray{photo("/p/c1.jpg")}, ""),
                     group("g4", QJsonArray{photo("/p/d1.jpg"), photo("/p/d2.jpg")}, "/p/d2.jpg")});
}

// The reference points into the open session, so one must be open, and it should be fetched anew
// after another is opened. The index is not checked here.
const CullGroup& groupAt(const NativeCullStore& store, size_t i) { return store.current()->groups[i]; }

TEST_F(NativeCullStoreDecisionsTest, StepPhotoCrossesOneGroupBorderAtMost) {
  open(fourGroups());
  store.openGroup(groupAt(store, 1));
  store.setMode(CullViewMode::compare);
  // Each row sets its own starting photo. In the row with step 3, b2 is the second of three
  // photos, so the target lies beyond b3; the store enters g3 at c1 and drops the rest of the step
  // instead of going on to g4.
  const struct {
    const char* from;
    int step;
    const char* group;
    const char* photo;
    CullViewMode mode;
  } cases[] = {
      {"/p/b2.jpg", 1, "g2", "/p/b3.jpg", CullViewMode::compare},  // within the group the mode stays
      {"/p/b3.jpg", 1, "g3", "/p/c1.jpg", CullViewMode::loupe},
      {"/p/c1.jpg", -1, "g2", "/p/b3.jpg", CullViewMode::loupe},  // backwards lands on the last photo
      {"/p/b2.jpg", 3, "g3", "/p/c1.jpg", CullViewMode::loupe},   // a long step still moves one group
      {"/p/b1.jpg", -1, "g1", "/p/a2.jpg", CullViewMode::loupe},
      {"/p/a1.jpg", -1, "g1", "/p/a1.jpg", CullViewMode::loupe},  // no wrap before the first
      {"/p/d2.jpg", 1, "g4", "/p/d2.jpg", CullViewMode::loupe},   // nor after the last
      {"/p/a1.jpg", 0, "g1", "/p/a1.jpg", CullViewMode::loupe},
  };
  for (const auto& c : cases) {
    // Only the path is filled in, so the store has to find the photo and its group by path.
    CullPhoto from;
    from.path = c.from;
    store.focusPhotoInSession(from);
    // Set after the focus, so the step starts from compare whatever focusing did to the mode.
    if (c.mode == CullViewMode::compare) store.setMode(CullViewMode::compare);
    store.stepPhoto(c.step);
    EXPECT_EQ(store.selectedGroupID(), c.group) << c.from << " " << c.step;
    EXPECT_EQ(store.currentPhotoPath(), c.photo) << c.from << " " << c.step;
    EXPECT_EQ(store.mode(), c.mode) << c.from << " " << c.step;
  }
}

TEST_F(NativeCullStoreDecisionsTest, StepGroupOpensTheBestPhotoAndNeverClamps) {
  open(fourGroups());
  store.openGroup(groupAt(store, 1));
  store.setMode(CullViewMode::grid);
  // No group has a pick, so a filter that did limit stepping would leave nowhere to go.
  store.setGroupFilter(CullGroupFilter::picked);  // the filter does not limit stepping
  store.stepGroup(1);
  EXPECT_EQ(store.selectedGroupID(), "g3");
  EXPECT_EQ(store.currentPhotoPath(), "/p/c1.jpg");  // empty best path: the first photo
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  // From g3, at index 2 of four groups, this would reach index 7. A target outside the list is
  // ignored, not cut back to g4. Further down, -3 from g4 lands exactly on index 0 and is carried
  // out.
  store.stepGroup(5);
  EXPECT_EQ(store.selectedGroupID(), "g3");
  store.stepGroup(1);
  EXPECT_EQ(store.currentPhotoPath(), "/p/d2.jpg");
  store.stepGroup(-3);
  EXPECT_EQ(store.selectedGroupID(), "g1");
}

TEST_F(NativeCullStoreDecisionsTest, CompareNeedsTwoPhotosByTheServicesCount) {
  QJsonObject s = fourGroups();
  QJsonArray groups = s["groups"].toArray();
  QJsonObject g1 = groups[0].toObject();
  g1["count"] = 1;  // the service's count decides, not the list
  groups[0] = g1;
  s["groups"] = groups;
  open(s);
  store.openGroup(groupAt(store, 0));
  store.toggleCompare();
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  EXPECT_EQ(store.feedback()->text, "这一组只有一张，不需要对比");
  store.openGroup(groupAt(store, 1));
  store.setMode(CullViewMode::grid);
  store.toggleCompare();
  EXPECT_EQ(store.mode(), CullViewMode::compare);
  // The partner is the best photo unless that is the current one; then it is another of the group,
  // here b1.
  EXPECT_EQ(store.comparePhoto()->path, "/p/b1.jpg");  // the current is the best
  store.selectPhoto(groupAt(store, 1).photos[2]);
  EXPECT_EQ(store.comparePhoto()->path, "/p/b2.jpg");  // the best
  // Leaving compare goes to the loupe, not back to the grid it was entered from.
  store.toggleCompare();
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
}

TEST_F(NativeCullStoreDecisionsTest, DecisionsApplyAtOnceWithTheirLabels) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  open(fourGroups());
  store.openGroup(groupAt(store, 1));
  const struct {
    std::function<void()> act;
    const char* toast;
  } cases[] = {
      {[&] { store.setFlag("pick"); }, "保留：b2.jpg"},     {[&] { store.setFlag("reject"); }, "淘汰：b2.jpg"},
      {[&] { store.setFlag("none"); }, "取消标记：b2.jpg"}, {[&] { store.setRating(4); }, "4 星：b2.jpg"},
      {[&] { store.setRating(0); }, "清除评分：b2.jpg"},    {[&] { store.setColor("purple"); }, "紫色标签：b2.jpg"},
      {[&] { store.setColor("orange"); }, "颜色：b2.jpg"},  {[&] { store.setColor(""); }, "清除颜色：b2.jpg"},
  };
  // The rows build on each other, and each changes a value, so each adds one undo record. Orange
  // has no name among the labels and gets the general colour text. The last rows leave b2 with no
  // flag, rating or colour, so the counters checked below start from zero.
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(store.feedback()->text, c.toast);
    EXPECT_EQ(store.feedback()->kind, Kind::info);
  }
  EXPECT_EQ(store.undoStack().size(), 8u);
  EXPECT_EQ(store.currentPhotoPath(), "/p/b2.jpg");  // decisions never move the selection

  // The counters follow before any reply.
  store.setFlag("pick");
  const CullSummary& s = store.current()->summary;
  EXPECT_EQ(s.reviewed, 1);
  EXPECT_EQ(s.picked, 1);
  EXPECT_EQ(s.remaining, 7);
  // One reviewed photo out of the eight in the four groups: 1 / 8 = 12.5 percent, with 7
  // remaining.
  EXPECT_DOUBLE_EQ(s.progress, 12.5);
  // The photo already counts as reviewed through its flag, so a colour must not count it again.
  store.setColor("red");
  EXPECT_EQ(store.current()->summary.reviewed, 1);

  // A decision that changes nothing does nothing.
  const QUuid toast = store.feedback()->id;
  const size_t records = store.undoStack().size();
  store.setFlag("pick");
  EXPECT_EQ(store.feedback()->id, toast);
  EXPECT_EQ(store.undoStack().size(), records);
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  // Eight from the table, then the pick and the red label. The repeated pick sends nothing.
  EXPECT_EQ(fake.count("PATCH", "api/cull/session/s1/decision"), 10);
}

TEST_F(NativeCullStoreDecisionsTest, SavesGoOutOneAtATimeInOrder) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 300ms});
  open(fourGroups());
  store.openGroup(groupAt(store, 0));
  store.setFlag("pick");
  store.setRating(3);
  store.stepPhoto(1);
  store.setColor("green");
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  // The second is sent only after the first has been answered: each takes a while to answer,
  // so two sent together would have been answered side by side. (Loads of the session and its
  // pictures may run beside them.)
  EXPECT_EQ(fake.peakConcurrency("PATCH", "api/cull/session/s1/decision"), 1);
  const auto sent = bodies("PATCH", "api/cull/session/s1/decision");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (QJsonObject{{"path", "/p/a1.jpg"}, {"flag", "pick"}, {"rating", 0}, {"color", ""}}));
  // Each body is fixed when the decision is made. This save goes out after the selection has moved
  // to a2, yet it still names a1, and the first one still says rating 0 although 3 was set before
  // it was answered.
  EXPECT_EQ(sent[1], (QJsonObject{{"path", "/p/a1.jpg"}, {"flag", "pick"}, {"rating", 3}, {"color", ""}}));
  EXPECT_EQ(sent[2], (QJsonObject{{"path", "/p/a2.jpg"}, {"flag", "none"}, {"rating", 0}, {"color", "green"}}));
  EXPECT_FALSE(store.errorMessage());
}

TEST_F(NativeCullStoreDecisionsTest, AFailedSaveIsReportedAndTheRestStillGoOut) {
  fake.onSequence("PATCH", "api/cull/session/s1/decision",
                  {{500, R"({"detail":"数据库已锁定"})"}, {200, decisionReply()}});
  open(fourGroups());
  store.setFlag("pick");
  store.setRating(2);
  store.setRating(5);
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  EXPECT_EQ(fake.count("PATCH", "api/cull/session/s1/decision"), 3);
  // The two later saves succeed, but their success does not wipe the message about the first.
  EXPECT_EQ(store.errorMessage(), "数据库已锁定（500）");
  EXPECT_EQ(store.feedback()->text, "这次修改没有保存成功");
  EXPECT_EQ(store.feedback()->kind, Kind::error);
  EXPECT_EQ(store.currentPhoto()->rating, 5);  // nothing is rolled back
}

TEST_F(NativeCullStoreDecisionsTest, AQueuedSaveStaysWithTheSessionItWasMadeIn) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 150ms});
  fake.on("PATCH", "api/cull/session/s2/decision", {200, decisionReply()});
  open(fourGroups());
  // The first save takes 150 ms, so the second is still queued when the session changes. It must
  // keep the session id it was made with.
  store.setFlag("pick");
  store.setFlag("reject");
  open(fourGroups("s2"));  // opened while the saves wait
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  EXPECT_EQ(fake.count("PATCH", "api/cull/session/s1/decision"), 2);
  EXPECT_EQ(fake.count("PATCH", "api/cull/session/s2/decision"), 0);
  EXPECT_FALSE(store.feedback() && store.feedback()->kind == Kind::error);
}

TEST_F(NativeCullStoreDecisionsTest, UndoAndRedoRestoreWholeDecisions) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  open(fourGroups());
  store.openGroup(groupAt(store, 1));
  store.setColor("red");
  store.setRating(3);
  store.openGroup(groupAt(store, 3));
  // Undo has to jump back to g2 and still keep this mode, whereas stepping to another group
  // switches to the loupe.
  store.setMode(CullViewMode::compare);
  store.undo();  // the rating of b2, in another group
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.currentPhotoPath(), "/p/b2.jpg");
  EXPECT_EQ(store.mode(), CullViewMode::compare);
  EXPECT_EQ(store.currentPhoto()->rating, 0);
  EXPECT_EQ(store.currentPhoto()->color, "red");
  EXPECT_EQ(store.feedback()->text, "已撤销：3 星");
  store.redo();
  EXPECT_EQ(store.currentPhoto()->rating, 3);
  EXPECT_EQ(store.feedback()->text, "已恢复：3 星");
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  const auto sent = bodies("PATCH", "api/cull/session/s1/decision");
  ASSERT_EQ(sent.size(), 4u);
  // The undo saves the decision as it was before the rating, colour included.
  EXPECT_EQ(sent[2], (QJsonObject{{"path", "/p/b2.jpg"}, {"flag", "none"}, {"rating", 0}, {"color", "red"}}));
  EXPECT_EQ(sent[3], (QJsonObject{{"path", "/p/b2.jpg"}, {"flag", "none"}, {"rating", 3}, {"color", "red"}}));

  store.undo();
  store.setFlag("pick");  // a new decision ends the redo history
  EXPECT_FALSE(store.canRedo());
  // With nothing to redo the call must not even show a toast, which the unchanged id proves.
  const QUuid toast = store.feedback()->id;
  store.redo();
  EXPECT_EQ(store.feedback()->id, toast);
}

TEST_F(NativeCullStoreDecisionsTest, UndoKeepsTheNewestSixty) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  QJsonArray photos;
  for (int i = 0; i < 61; ++i) photos.append(photo(QString("/p/%1.jpg").arg(100 + i)));
  open(session("s1", QJsonArray{group("g", photos, "/p/100.jpg")}));
  // The last step has no photo to go to and stays put, so the loop makes exactly 61 decisions, one
  // for each photo.
  for (int i = 0; i < 61; ++i) {
    store.setFlag("pick");
    store.stepPhoto(1);
  }
  EXPECT_EQ(store.undoStack().size(), 60u);
  // The 61st record pushed out the oldest, the pick of /p/100.jpg. These undos clear 101 to 160
  // and cannot reach that one.
  for (int i = 0; i < 60; ++i) store.undo();
  EXPECT_FALSE(store.canUndo());
  EXPECT_EQ(store.redoStack().size(), 60u);
  EXPECT_EQ(store.current()->summary.picked, 1);  // only the oldest decision stays
  EXPECT_EQ(groupAt(store, 0).photos[0].flag, "pick");
  store.undo();
  EXPECT_EQ(store.current()->summary.picked, 1);
  // 61 picks and 60 undos make 121 saves, sent one after another, hence the longer limit.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 20s));
}

}  // namespace
