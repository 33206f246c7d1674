#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProFullResCache.h"

#include "FakeBurstProStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

BurstProDecodedImage decoded(const QString& path) { return {path, QImage(4, 4, QImage::Format_RGB32), 4, 4, true}; }

class BurstProCullingSessionTest : public ::testing::Test {
 protected:
  BurstSequenceGroup a = FakeBurstProStore::group({"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"}, {1});
  BurstSequenceGroup b = FakeBurstProStore::group({"/b/1.jpg", "/b/2.jpg"});
  FakeBurstProStore store{{a, b}};
  BurstProFullResCache cache{2};
  BurstProCullingSession session{&cache};
};

TEST_F(BurstProCullingSessionTest, SnapshotTakesPathsAndFirstRecommendation) {
  BurstSequenceGroup g = FakeBurstProStore::group({"x", "y", "z"}, {1, 2});
  const BurstProGroupSnapshot snap = BurstProCullingSession::snapshot(g);
  EXPECT_EQ(snap.id, "x|3");
  EXPECT_EQ(snap.framePaths, (QStringList{"x", "y", "z"}));
  EXPECT_EQ(snap.recommendedPath, "y");
  g.frames[1].recommendKeep = 2;  // only 1 counts
  EXPECT_EQ(BurstProCullingSession::snapshot(g).recommendedPath, "z");
}

TEST_F(BurstProCullingSessionTest, EnterMirrorsTheMachineAndDecisionsReachTheStore) {
  QSignalSpy canUndo(&session, &BurstProCullingSession::canUndoChanged);
  session.enterPro(store);
  EXPECT_EQ(session.mode(), BurstWorkspaceMode::pro);
  EXPECT_EQ(session.activeGroupID(), a.id);
  EXPECT_EQ(session.referencePath(), "/a/2.jpg");
  EXPECT_EQ(session.candidatePath(), "/a/1.jpg");
  EXPECT_EQ(session.lastBrowseAnchorGroupID(), a.id);
  EXPECT_FALSE(session.canUndo());

  session.toggleKeep("/a/3.jpg", a);
  EXPECT_EQ(store.kept()[a.id], QSet<QString>{"/a/3.jpg"});
  EXPECT_TRUE(session.canUndo());
  EXPECT_EQ(session.focusedPath(), "/a/3.jpg");
  session.undo(a);
  EXPECT_TRUE(store.kept()[a.id].isEmpty());
  EXPECT_FALSE(session.canUndo());
  // An empty history: nothing, still no undo.
  session.undo(std::nullopt);
  EXPECT_FALSE(session.canUndo());
  EXPECT_GE(canUndo.count(), 4);  // every sync announces, changed or not
}

TEST_F(BurstProCullingSessionTest, GroupChoiceOnEntry) {
  // No groups: only the mode changes.
  FakeBurstProStore empty;
  session.setFocusedPath(QString("/b/2.jpg"));
  session.enterPro(empty);
  EXPECT_EQ(session.mode(), BurstWorkspaceMode::pro);
  EXPECT_FALSE(session.activeGroupID());
  EXPECT_FALSE(session.lastBrowseAnchorGroupID());

  // The browse anchor, with the focus the page set from the browse selection.
  session.setLastBrowseAnchorGroupID(b.id);
  session.enterPro(store);
  EXPECT_EQ(session.activeGroupID(), b.id);
  EXPECT_EQ(session.focusedPath(), "/b/2.jpg");

  // After leaving, the current group comes back ahead of a newer anchor, with its
  // reference and candidate, and the focus on the remembered frame.
  session.promoteCandidateToReference(b);
  const auto reference = session.referencePath();
  const auto candidate = session.candidatePath();
  session.exitToBrowse();
  EXPECT_EQ(session.mode(), BurstWorkspaceMode::browse);
  session.setLastBrowseAnchorGroupID(a.id);
  session.setFocusedPath(QString("/b/1.jpg"));
  session.enterPro(store);
  EXPECT_EQ(session.activeGroupID(), b.id);
  EXPECT_EQ(session.referencePath(), reference);
  EXPECT_EQ(session.candidatePath(), candidate);
  EXPECT_EQ(session.focusedPath(), "/b/1.jpg");
  EXPECT_TRUE(session.canUndo());

  // A preferred group wins over everything.
  session.enterPro(store, a, QString("/a/3.jpg"));
  EXPECT_EQ(session.activeGroupID(), a.id);
  EXPECT_EQ(session.focusedPath(), "/a/3.jpg");
}

TEST_F(BurstProCullingSessionTest, BindingAnotherStoreStartsANewHistory) {
  session.setAutoAdvanceAfterMark(true);  // before any machine exists
  session.enterPro(store);
  session.toggleKeep("/a/1.jpg", a);
  // Copied into the machine at construction: the mark advanced the candidate.
  EXPECT_EQ(session.focusedPath(), "/a/3.jpg");

  session.bindIfNeeded(store);
  EXPECT_TRUE(session.canUndo());
  session.undo(a);
  EXPECT_TRUE(store.kept()[a.id].isEmpty());

  session.toggleKeep("/a/1.jpg", a);
  FakeBurstProStore other{{a}};
  session.bindIfNeeded(other);
  session.undo(a);  // the new machine has no history
  EXPECT_EQ(store.kept()[a.id], QSet<QString>{"/a/1.jpg"});
}

TEST_F(BurstProCullingSessionTest, KeptCallbacksOfAReleasedStoreDoNothing) {
  auto gone = std::make_unique<FakeBurstProStore>(QList<BurstSequenceGroup>{a});
  session.enterPro(*gone);
  gone.reset();
  session.toggleKeep("/a/1.jpg", a);  // reads the empty set, the write goes nowhere
  EXPECT_TRUE(session.canUndo());
  // A group the store does not hold reads as nothing kept.
  const BurstSequenceGroup unknown = FakeBurstProStore::group({"/u/1.jpg", "/u/2.jpg"});
  store.kept()[unknown.id] = {"/u/1.jpg"};
  session.enterPro(store);
  session.clearAllKeep(unknown);
  EXPECT_EQ(store.kept()[unknown.id], QSet<QString>{"/u/1.jpg"});
  EXPECT_FALSE(session.canUndo());
}

TEST_F(BurstProCullingSessionTest, FullResCacheIsClearedOnGroupSurveyAndExitOnly) {
  session.enterPro(store);
  struct Step {
    const char* name;
    std::function<void()> action;
    bool clears;
  };
  const Step steps[] = {
      {"compare layout", [&] { session.setLayout(BurstProLayoutMode::compare, a); }, false},
      {"a decision", [&] { session.toggleKeep("/a/1.jpg", a); }, false},
      {"survey layout", [&] { session.setLayout(BurstProLayoutMode::survey, a); }, true},
      {"group selection", [&] { session.selectGroup(b); }, true},
      {"leaving pro mode", [&] { session.exitToBrowse(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    cache.store(decoded("/a/1.jpg"), "/a/1.jpg");
    step.action();
    EXPECT_EQ(cache.count(), step.clears ? 0 : 1);
  }
}

TEST_F(BurstProCullingSessionTest, ViewportOperationsShareOneState) {
  // Before any machine only the observable viewport changes.
  session.updateNormalizedFocus({1.7, -0.2});
  EXPECT_EQ(session.viewport().normalizedFocus, QPointF(1, 0));

  session.enterPro(store);
  EXPECT_TRUE(session.viewport().isFitMode());  // the machine's own reset arrives with the sync
  QSignalSpy changes(&session, &BurstProCullingSession::viewportChanged);
  session.toggleFitAndOneToOne({6000, 4000}, {600, 400}, 2);
  EXPECT_DOUBLE_EQ(session.viewport().zoomScale, 5);
  EXPECT_EQ(changes.count(), 1);
  session.updateZoom(3, {6000, 4000}, {600, 400}, 2);
  session.updateNormalizedFocus({0.25, 0.75});
  // Written through: a decision's sync brings the same viewport back.
  session.focus("/a/3.jpg", a);
  EXPECT_DOUBLE_EQ(session.viewport().zoomScale, 3);
  EXPECT_EQ(session.viewport().normalizedFocus, QPointF(0.25, 0.75));
  session.enterOneToOne({6000, 4000}, {600, 400}, 1);
  EXPECT_DOUBLE_EQ(session.viewport().zoomScale, 10);
  session.resetViewport();
  EXPECT_TRUE(session.viewport().isFitMode());
}

}  // namespace
