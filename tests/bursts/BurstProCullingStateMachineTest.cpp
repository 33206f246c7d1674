/*
 * Checks the culling state machine without any view or store. Tests call its operations with group
 * snapshots and compare its public fields, some of which they also set by hand to reach a state
 * quickly. Kept sets live outside the machine and pass through a read and a write callback, which
 * the fixture backs with a hash and counts. Decisions go on an undo stack, and undoing a kept-set
 * change must reach the group it was made in even when another group is current.
 */
#include "bursts/BurstProCullingStateMachine.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Machine = BurstProCullingStateMachine;
using Layout = BurstProLayoutMode;

// A group of frames "1" … "n" (paths are the frame numbers), with an optional recommendation.
BurstProGroupSnapshot group(int n, std::optional<int> recommended = std::nullopt, const QString& id = "g") {
  BurstProGroupSnapshot snap{id, {}, std::nullopt};
  for (int i = 1; i <= n; ++i) snap.framePaths.append(QString::number(i));
  if (recommended) snap.recommendedPath = QString::number(*recommended);
  return snap;
}

QStringList paths(std::initializer_list<int> frames) {
  QStringList out;
  for (int f : frames) out.append(QString::number(f));
  return out;
}

// Wrapped in an optional to compare directly with the machine's focus, reference and candidate,
// which may be empty.
std::optional<QString> p(int frame) { return QString::number(frame); }

// Members are built in order, machine first, so its constructor must not call either callback: the
// hash and counters they use do not exist yet. Afterwards tests may change the hash directly,
// which leaves the counters alone.
class BurstProCullingStateMachineTest : public ::testing::Test {
 protected:
  Machine machine{[this](const QString& id) {
                    ++reads;
                    // An unknown id reads as an empty set and adds no entry to the hash.
                    return kept.value(id);
                  },
                  [this](const QString& id, const QSet<QString>& set) {
                    ++writes;
                    kept.insert(id, set);
                  }};
  QHash<QString, QSet<QString>> kept;
  int reads = 0;
  int writes = 0;
};

TEST_F(BurstProCullingStateMachineTest, FreshSelectionFromRecommendationKeptSetAndFocus) {
  struct Case {
    const char* name;
    BurstProGroupSnapshot group;
    QSet<QString> kept;
    std::optional<QString> focused;
    // The path above is what the caller passes in; these are the values expected after entry.
    std::optional<QString> focus, reference, candidate;
    QStringList pool;
  };
  // The reference is the recommended frame, else the first kept one, else the first frame. The
  // focus is the valid path passed in, else the recommendation, else the first frame. The
  // candidate is the focus, or the first other frame if the focus is the reference. The pool takes
  // reference, focus, kept frames and the rest, without repeats, up to six: with 1 recommended, 3
  // and 7 kept and focus 2 that is 1, 2, 3, 7, 4, 5.
  const Case cases[] = {
      {"five frames, nothing recommended or kept", group(5), {}, std::nullopt, p(1), p(1), p(2), paths({1, 2, 3, 4, 5})},
      {"eight frames, 1 recommended, 3 and 7 kept, focus 2", group(8, 1), {"3", "7"}, p(2), p(2), p(1), p(2),
       paths({1, 2, 3, 7, 4, 5})},
      {"no recommendation: the first kept frame is the reference", group(6), {"5", "4"}, std::nullopt, p(1), p(4), p(1),
       paths({4, 1, 5, 2, 3, 6})},
      {"recommended frame focused: candidate is the next other", group(4, 3), {}, std::nullopt, p(3), p(3), p(1),
       paths({3, 1, 2, 4})},
      {"a focus outside the group is ignored", group(3, 2), {}, QString("elsewhere"), p(2), p(2), p(1), paths({2, 1, 3})},
      {"one frame", group(1), {}, std::nullopt, p(1), p(1), p(1), paths({1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so no group or history carries over; the kept set comes from
    // the case and writes are dropped.
    Machine m([&](const QString&) { return c.kept; }, [](const QString&, const QSet<QString>&) {});
    m.enterProMode(c.group, c.focused);
    EXPECT_EQ(m.mode, BurstWorkspaceMode::pro);
    EXPECT_EQ(m.activeGroupID, c.group.id);
    EXPECT_EQ(m.focusedPath, c.focus);
    EXPECT_EQ(m.referencePath, c.reference);
    EXPECT_EQ(m.candidatePath, c.candidate);
    EXPECT_EQ(m.surveyPaths, c.pool);
  }
}

TEST_F(BurstProCullingStateMachineTest, EmptyGroupClearsPathsButKeepsModeAndHistory) {
  machine.enterProMode(group(3), std::nullopt);
  machine.toggleKeep("2", group(3));
  machine.layoutMode = Layout::survey;
  machine.viewport.zoomScale = 3;

  const BurstProGroupSnapshot empty{"empty", {}, std::nullopt};
  // The toggle above left one entry in the history. Selecting another group must not drop it, as
  // it can still be undone for the first one.
  machine.selectGroup(empty, std::nullopt);
  EXPECT_EQ(machine.activeGroupID, "empty");
  EXPECT_FALSE(machine.focusedPath || machine.referencePath || machine.candidatePath);
  EXPECT_TRUE(machine.surveyPaths.isEmpty());
  EXPECT_EQ(machine.mode, BurstWorkspaceMode::pro);
  EXPECT_EQ(machine.layoutMode, Layout::survey);
  EXPECT_EQ(machine.undoStack.size(), 1);
  EXPECT_TRUE(machine.viewport.isFitMode());

  // With no frames there is nothing to step to or promote, so neither call may set a path or add
  // to the history.
  machine.stepCandidate(1, empty);
  machine.promoteCandidateToReference(empty);
  EXPECT_FALSE(machine.focusedPath || machine.referencePath || machine.candidatePath);
  EXPECT_EQ(machine.undoStack.size(), 1);
}

TEST_F(BurstProCullingStateMachineTest, ReselectingTheGroupMovesOnlyTheFocus) {
  const BurstProGroupSnapshot g = group(6, 1);
  machine.enterProMode(g, p(2));
  machine.stepCandidate(1, g);  // candidate 3
  machine.surveyPaths = paths({1, 3, 6});
  machine.viewport.zoomScale = 2;

  // The same id makes this a reselection: reference 1, candidate 3 and the hand-set pool stay,
  // while the viewport goes back to fit.
  machine.selectGroup(g, p(5));
  EXPECT_EQ(machine.focusedPath, p(5));
  EXPECT_EQ(machine.referencePath, p(1));
  EXPECT_EQ(machine.candidatePath, p(3));
  EXPECT_EQ(machine.surveyPaths, paths({1, 3, 6}));
  EXPECT_TRUE(machine.viewport.isFitMode());

  // Without a valid focus the current one stays; pool entries that left the group go.
  BurstProGroupSnapshot shrunk = g;
  // The id is unchanged, so the machine still sees the same group and filters the pool instead of
  // rebuilding it: 1, 3, 6 becomes 1, 3.
  shrunk.framePaths.removeAll("6");
  machine.selectGroup(shrunk, QString("gone"));
  EXPECT_EQ(machine.focusedPath, p(5));
  EXPECT_EQ(machine.surveyPaths, paths({1, 3}));

  // A pool emptied that way is rebuilt.
  machine.surveyPaths = paths({6});
  // Filtering leaves nothing, so the pool is built as on entry: reference 1, focus 5, then the
  // rest in frame order. Candidate 3 gets no place of its own.
  machine.selectGroup(shrunk, std::nullopt);
  EXPECT_EQ(machine.surveyPaths, paths({1, 5, 2, 3, 4}));

  // Another group starts afresh.
  machine.selectGroup(group(3, std::nullopt, "other"), std::nullopt);
  EXPECT_EQ(machine.focusedPath, p(1));
  EXPECT_EQ(machine.candidatePath, p(2));
}

TEST_F(BurstProCullingStateMachineTest, SurveyPoolLimitIsClamped) {
  const BurstProGroupSnapshot g = group(8);
  machine.enterProMode(g, std::nullopt);
  // The size is held between 2 and 6: 0 and 1 give 2, 10 gives 6, and 3 is used as it is.
  for (const auto& [requested, size] : {std::pair{0, 2}, {1, 2}, {3, 3}, {10, 6}}) {
    machine.resetSurveyPool(g, requested);
    EXPECT_EQ(machine.surveyPaths.size(), size) << "maxCount " << requested;
  }
  const int before = reads;
  machine.resetSurveyPool(group(0));
  EXPECT_TRUE(machine.surveyPaths.isEmpty());
  EXPECT_EQ(reads, before + 1);  // the kept set is read even for an empty group
}

TEST_F(BurstProCullingStateMachineTest, SteppingClampsAtTheEndsAndSkipsTheReference) {
  const BurstProGroupSnapshot g = group(4, 2);
  machine.enterProMode(g, std::nullopt);  // reference 2, candidate 1
  ASSERT_EQ(machine.candidatePath, p(1));
  // The steps run over 1, 3, 4, so stepping back from 1 stays at 1.
  machine.stepCandidate(-1, g);
  EXPECT_EQ(machine.candidatePath, p(1));
  machine.stepCandidate(1, g);
  EXPECT_EQ(machine.candidatePath, p(3));  // the reference is not in the list
  machine.stepCandidate(1, g);
  machine.stepCandidate(1, g);
  EXPECT_EQ(machine.candidatePath, p(4));
  EXPECT_EQ(machine.focusedPath, p(4));

  // A current path outside the list starts from its first entry.
  machine.candidatePath = QString("stranger");
  // The unknown path counts as standing on the first entry, 1, so one step forward lands on 3.
  machine.stepCandidate(1, g);
  EXPECT_EQ(machine.candidatePath, p(3));

  // In the survey layout the focus moves through the pool; the candidate stays.
  machine.setLayoutMode(Layout::survey, g);
  machine.surveyPaths = paths({4, 2, 1});
  machine.focusedPath = p(2);
  // Focus 2 is at index 1 of the pool 4, 2, 1, so one step gives 1; the later step of 5 is held at
  // that last entry.
  machine.stepCandidate(1, g);
  EXPECT_EQ(machine.focusedPath, p(1));
  EXPECT_EQ(machine.candidatePath, p(3));
  machine.stepCandidate(5, g);
  EXPECT_EQ(machine.focusedPath, p(1));

  // A one-frame group: the reference is the only frame to step to.
  machine.layoutMode = Layout::compare;
  machine.selectGroup(group(1, std::nullopt, "solo"), std::nullopt);
  for (int step : {-1, 1}) {
    machine.stepCandidate(step, group(1, std::nullopt, "solo"));
    EXPECT_EQ(machine.candidatePath, p(1));
    EXPECT_EQ(machine.focusedPath, p(1));
  }
}

TEST_F(BurstProCullingStateMachineTest, FocusMovesTheCandidateOnlyInCompare) {
  const BurstProGroupSnapshot g = group(4, 1);
  machine.enterProMode(g, p(2));
  // Following the focus here would make the candidate equal to the reference and leave nothing to
  // compare, so it stays on 2.
  machine.focus("1", g);  // the reference
  EXPECT_EQ(machine.focusedPath, p(1));
  EXPECT_EQ(machine.candidatePath, p(2));
  machine.focus("4", g);
  EXPECT_EQ(machine.candidatePath, p(4));
  machine.focus("nowhere", g);
  EXPECT_EQ(machine.focusedPath, p(4));
  machine.setLayoutMode(Layout::survey, g);
  machine.focus("3", g);
  EXPECT_EQ(machine.focusedPath, p(3));
  EXPECT_EQ(machine.candidatePath, p(4));
}

TEST_F(BurstProCullingStateMachineTest, PromoteSwapsAndUndoRestores) {
  const BurstProGroupSnapshot g = group(4, 1);
  machine.enterProMode(g, p(3));
  machine.promoteCandidateToReference(g);
  EXPECT_EQ(machine.referencePath, p(3));
  EXPECT_EQ(machine.candidatePath, p(1));
  EXPECT_EQ(machine.focusedPath, p(3));

  // Candidate equal to the reference: nothing, nothing recorded.
  machine.candidatePath = p(3);
  machine.promoteCandidateToReference(g);
  // Still the one entry from the first promotion; recording a call that changed nothing would cost
  // the user an undo without effect.
  EXPECT_EQ(machine.undoStack.size(), 1);

  EXPECT_TRUE(machine.undoLastDecision(g));
  EXPECT_EQ(machine.referencePath, p(1));
  EXPECT_EQ(machine.candidatePath, p(3));
  EXPECT_EQ(machine.focusedPath, p(3));

  // Undone while another group (or none) is current: consumed, without effect.
  for (const std::optional<BurstProGroupSnapshot>& current :
       {std::optional(group(2, std::nullopt, "other")), std::optional<BurstProGroupSnapshot>()}) {
    // Candidate 2 and reference 1 swap. The undo then returns true and empties the stack but
    // leaves 2 as the reference, so the test puts 1 back by hand before the next round.
    machine.candidatePath = p(2);
    machine.promoteCandidateToReference(g);
    const auto reference = machine.referencePath;
    EXPECT_TRUE(machine.undoLastDecision(current));
    EXPECT_EQ(machine.referencePath, reference);
    EXPECT_TRUE(machine.undoStack.isEmpty());
    machine.referencePath = p(1);
  }
  // False means that the history was empty, whereas an entry consumed without effect gave true.
  EXPECT_FALSE(machine.undoLastDecision(g));
}

TEST_F(BurstProCullingStateMachineTest, KeepDecisionsRecordWriteAndAdvance) {
  const BurstProGroupSnapshot g = group(4);
  machine.enterProMode(g, std::nullopt);
  machine.toggleKeep("3", g);
  EXPECT_EQ(kept["g"], QSet<QString>{"3"});
  EXPECT_EQ(machine.focusedPath, p(3));
  machine.toggleKeep("3", g);
  EXPECT_TRUE(kept["g"].isEmpty());
  machine.toggleKeep("elsewhere", g);
  EXPECT_EQ(machine.undoStack.size(), 2);

  // Setting the state a frame already has records and writes nothing, but still focuses
  // and, with auto-advance, steps once.
  machine.autoAdvanceAfterMark = true;
  // Set past the callback, so the write counter does not move.
  kept["g"] = {"2"};
  const int writesBefore = writes;
  machine.setKeep(true, "2", g);
  EXPECT_EQ(writes, writesBefore);
  EXPECT_EQ(machine.undoStack.size(), 2);
  EXPECT_EQ(machine.focusedPath, p(3));  // stepped from candidate 2 (reference 1 skipped)

  machine.setKeep(true, "4", g);
  EXPECT_EQ(kept["g"], (QSet<QString>{"2", "4"}));
  EXPECT_EQ(machine.undoStack.size(), 3);

  EXPECT_TRUE(machine.undoLastDecision(g));
  EXPECT_EQ(kept["g"], QSet<QString>{"2"});
  EXPECT_EQ(machine.focusedPath, p(4));
}

TEST_F(BurstProCullingStateMachineTest, ClearAllKeepAndItsUndoReachTheRecordedGroup) {
  const BurstProGroupSnapshot g = group(4);
  machine.enterProMode(g, std::nullopt);
  machine.clearAllKeep(g);
  EXPECT_TRUE(machine.undoStack.isEmpty());
  EXPECT_EQ(writes, 0);

  kept["g"] = {"1", "3", "4"};
  machine.clearAllKeep(g);
  EXPECT_TRUE(kept["g"].isEmpty());
  // The entry carries its own group id, so undoing it while the other group is current writes the
  // three frames back to g.
  machine.selectGroup(group(2, std::nullopt, "other"), std::nullopt);
  EXPECT_TRUE(machine.undoLastDecision(group(2, std::nullopt, "other")));
  EXPECT_EQ(kept["g"], (QSet<QString>{"1", "3", "4"}));
}

TEST_F(BurstProCullingStateMachineTest, ExcludingFromTheSurveyPool) {
  const BurstProGroupSnapshot g = group(5);
  machine.enterProMode(g, std::nullopt);
  machine.setLayoutMode(Layout::survey, g);
  machine.surveyPaths = paths({1, 2, 3});
  kept["g"] = {"3", "5"};

  // The last entry: the new last one takes the focus.
  machine.excludeSurveyCandidate("3", g);
  EXPECT_EQ(machine.surveyPaths, paths({1, 2}));
  EXPECT_EQ(machine.focusedPath, p(2));
  EXPECT_EQ(kept["g"], QSet<QString>{"5"});
  // A middle one: the next takes its place.
  machine.excludeSurveyCandidate("1", g);
  EXPECT_EQ(machine.focusedPath, p(2));
  // The kept set is written even for a frame that was not kept.
  EXPECT_EQ(writes, 2);
  // The only one: no focus. Reference and candidate untouched.
  machine.excludeSurveyCandidate("2", g);
  EXPECT_TRUE(machine.surveyPaths.isEmpty());
  EXPECT_FALSE(machine.focusedPath);
  EXPECT_EQ(machine.referencePath, p(1));
  EXPECT_EQ(machine.candidatePath, p(2));
  // Not in the pool: nothing.
  machine.excludeSurveyCandidate("4", g);
  EXPECT_EQ(machine.undoStack.size(), 3);

  // Undo in turn restores pool, focus and kept state.
  machine.undoLastDecision(g);
  machine.undoLastDecision(g);
  machine.undoLastDecision(g);
  EXPECT_EQ(machine.surveyPaths, paths({1, 2, 3}));
  EXPECT_EQ(machine.focusedPath, p(1));
  EXPECT_EQ(kept["g"], (QSet<QString>{"3", "5"}));
}

// Excluding a kept frame, then rebuilding the pool (which brings the frame back) before the
// undo: the undo must still keep that frame again rather than guess from the pool.
TEST_F(BurstProCullingStateMachineTest, UndoOfAnExclusionRestoresTheRecordedFrameAfterThePoolWasRebuilt) {
  const BurstProGroupSnapshot g = group(6);
  machine.enterProMode(g, std::nullopt);
  machine.setLayoutMode(Layout::survey, g);
  machine.surveyPaths = paths({1, 3, 4, 5, 6, 2});
  kept["g"] = {"6"};

  machine.excludeSurveyCandidate("6", g);
  ASSERT_TRUE(kept["g"].isEmpty());
  machine.focus("6", g);
  // Rebuilding ignores earlier exclusions, so 6 is in the pool again although the undo entry still
  // records it as taken out.
  machine.resetSurveyPool(g);
  ASSERT_TRUE(machine.surveyPaths.contains("6"));

  EXPECT_TRUE(machine.undoLastDecision(g));
  EXPECT_EQ(kept["g"], QSet<QString>{"6"});
  EXPECT_EQ(machine.surveyPaths, paths({1, 3, 4, 5, 6, 2}));

  // With the kept set edited elsewhere meanwhile, no other frame is touched.
  machine.excludeSurveyCandidate("3", g);  // 3 was not kept
  kept["g"] = {"6", "3"};                  // kept again from the browse list
  machine.surveyPaths = paths({2, 4});     // pool rebuilt without it
  // The entry says that 3 was not kept, so the undo takes it out again even though it was added in
  // between, and 6 stays.
  machine.undoLastDecision(g);
  EXPECT_EQ(kept["g"], QSet<QString>{"6"});

  // Another group current: the kept set is still restored, the pool is not.
  machine.surveyPaths = paths({1, 6});
  machine.excludeSurveyCandidate("6", g);
  // What counts is the group passed in, not activeGroupID, which is still g here. The kept set is
  // restored by its recorded id, and the pool stays at 1.
  machine.undoLastDecision(group(3, std::nullopt, "other"));
  EXPECT_EQ(kept["g"], QSet<QString>{"6"});
  EXPECT_EQ(machine.surveyPaths, paths({1}));
}

TEST_F(BurstProCullingStateMachineTest, LayoutAndExitKeepStateButResetTheViewport) {
  const BurstProGroupSnapshot g = group(3);
  machine.enterProMode(g, std::nullopt);
  machine.viewport.zoomScale = 3;
  // Compare is already the layout, so asking for it again must not throw away the zoom of 3.
  machine.setLayoutMode(Layout::compare, g);
  EXPECT_EQ(machine.viewport.zoomScale, 3);
  machine.surveyPaths.clear();
  machine.setLayoutMode(Layout::survey, g);
  EXPECT_EQ(machine.surveyPaths, paths({1, 2, 3}));
  EXPECT_TRUE(machine.viewport.isFitMode());

  machine.toggleKeep("2", g);
  machine.viewport.zoomScale = 2;
  // Leaving drops the zoom but keeps group, layout and history, so that entering again can resume
  // there.
  machine.exitToBrowse();
  EXPECT_EQ(machine.mode, BurstWorkspaceMode::browse);
  EXPECT_TRUE(machine.viewport.isFitMode());
  EXPECT_EQ(machine.activeGroupID, "g");
  EXPECT_EQ(machine.layoutMode, Layout::survey);
  EXPECT_EQ(machine.undoStack.size(), 1);
}

TEST(BurstProCullingStateMachineStaticsTest, ShortcutsAndSurveyColumns) {
  // Handled with true, pro, false, false; the lines below change one argument at a time, and each
  // change is enough to refuse the key.
  EXPECT_TRUE(Machine::shouldHandleShortcut(true, BurstWorkspaceMode::pro, false, false));
  EXPECT_FALSE(Machine::shouldHandleShortcut(false, BurstWorkspaceMode::pro, false, false));
  EXPECT_FALSE(Machine::shouldHandleShortcut(true, BurstWorkspaceMode::browse, false, false));
  EXPECT_FALSE(Machine::shouldHandleShortcut(true, BurstWorkspaceMode::pro, true, false));
  EXPECT_FALSE(Machine::shouldHandleShortcut(true, BurstWorkspaceMode::pro, false, true));
  // The count is at least 1 and at most 3, and follows the number of tiles up to 3. Four is the
  // exception: two columns make two full rows, where three would leave one tile alone.
  const std::pair<int, int> columns[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 3}, {6, 3}, {9, 3}};
  for (const auto& [tiles, expected] : columns) EXPECT_EQ(Machine::adaptiveSurveyColumns(tiles), expected) << tiles;
}

TEST(BurstProModesTest, RawValuesAndTitles) {
  EXPECT_EQ(BurstWorkspaceModes::fromRawValue("pro"), BurstWorkspaceMode::pro);
  // Raw values are matched with their case, and an unknown one gives nullopt rather than a default
  // mode.
  EXPECT_EQ(BurstWorkspaceModes::fromRawValue("Pro"), std::nullopt);
  EXPECT_EQ(BurstWorkspaceModes::title(BurstWorkspaceMode::browse), "基础浏览");
  EXPECT_EQ(BurstProLayoutModes::fromRawValue("survey"), BurstProLayoutMode::survey);
  EXPECT_EQ(BurstProLayoutModes::fromRawValue(""), std::nullopt);
  EXPECT_EQ(BurstProLayoutModes::title(BurstProLayoutMode::compare), "固定参考对比");
  EXPECT_EQ(BurstProLayoutModes::id(BurstProLayoutMode::survey), "survey");
}

}  // namespace
