/*
 * Turns culling actions on a burst group into changes of its reference, candidate, focus, survey
 * pool and kept set. selectGroup lays down the paths from which later steps start. Actions that
 * change a kept set read it through readKept, edit their copy, hand it back through writeKept and
 * push onto undoStack what undoLastDecision needs to reverse them. Paths outside the snapshot, or
 * outside the pool for an exclusion, are ignored.
 */
#include "BurstProCullingStateMachine.h"

#include <algorithm>

namespace {

// Joins several lambdas into one visitor, so std::visit picks the branch by the type of the
// recorded action.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

BurstProCullingStateMachine::BurstProCullingStateMachine(ReadKept read, WriteKept write)
    : readKept(std::move(read)), writeKept(std::move(write)) {}

// Serves both as a filter and as a test: a path that is unset or has left the group comes back as
// nullopt.
std::optional<QString> BurstProCullingStateMachine::within(const std::optional<QString>& path,
                                                           const BurstProGroupSnapshot& group) {
  return path && group.contains(*path) ? path : std::nullopt;
}

void BurstProCullingStateMachine::enterProMode(const BurstProGroupSnapshot& group, const std::optional<QString>& focused) {
  mode = BurstWorkspaceMode::pro;
  selectGroup(group, focused);
}

// Settles focus, then reference, then candidate, because each later choice depends on the earlier
// ones. For a new group A, B, C with B recommended and no focus asked for, focus and reference
// become B and the candidate becomes A.
void BurstProCullingStateMachine::selectGroup(const BurstProGroupSnapshot& group, const std::optional<QString>& focused) {
  // Must be worked out before activeGroupID is overwritten, or every selection would look like a
  // repeat.
  const bool sameGroup = activeGroupID && *activeGroupID == group.id;
  activeGroupID = group.id;
  viewport.resetToFit();
  if (group.framePaths.isEmpty()) {
    focusedPath.reset();
    referencePath.reset();
    candidatePath.reset();
    surveyPaths.clear();
    return;
  }
  const QString& first = group.framePaths.front();

  if (within(focused, group)) {
    focusedPath = focused;
  } else if (!(sameGroup && within(focusedPath, group))) {
    focusedPath = group.recommendedPath.value_or(first);
  }

  if (!(sameGroup && within(referencePath, group))) {
    if (group.recommendedPath) {
      referencePath = group.recommendedPath;
    } else {
      // Without a recommendation the first kept frame in group order is the reference. The scan
      // runs over framePaths because a QSet has no stable order.
      const QSet<QString> kept = readKept(group.id);
      const auto keptFrame = std::find_if(group.framePaths.begin(), group.framePaths.end(),
                                          [&](const QString& p) { return kept.contains(p); });
      referencePath = keptFrame != group.framePaths.end() ? *keptFrame : first;
    }
  }

  // The candidate should differ from the reference, so a focus on the reference gives way to the
  // first other frame. In a group of one frame both end up the same.
  if (!(sameGroup && within(candidatePath, group))) {
    if (focusedPath != referencePath) {
      candidatePath = focusedPath;
    } else {
      const auto other = std::find_if(group.framePaths.begin(), group.framePaths.end(),
                                      [&](const QString& p) { return p != *referencePath; });
      candidatePath = other != group.framePaths.end() ? *other : first;
    }
  }

  if (sameGroup) {
    // The pool is pruned rather than rebuilt, so frames the user excluded stay out when the same
    // group is selected again.
    surveyPaths.removeIf([&](const QString& p) { return !group.contains(p); });
    if (surveyPaths.isEmpty()) resetSurveyPool(group);
  } else {
    resetSurveyPool(group);
  }
}

void BurstProCullingStateMachine::exitToBrowse() {
  mode = BurstWorkspaceMode::browse;
  viewport.resetToFit();
}

// Entering survey keeps a pool that already has entries and returns the viewport to fit; switching
// to compare touches neither.
void BurstProCullingStateMachine::setLayoutMode(BurstProLayoutMode layout, const BurstProGroupSnapshot& group) {
  layoutMode = layout;
  if (layout != BurstProLayoutMode::survey) return;
  if (surveyPaths.isEmpty()) resetSurveyPool(group);
  viewport.resetToFit();
}

// Fills the pool by priority: reference, focus, kept frames, then the rest in group order. With
// frames A to H, reference C, focus E and G kept, the pool is C, E, G, A, B, D. A smaller group
// gives a smaller pool.
void BurstProCullingStateMachine::resetSurveyPool(const BurstProGroupSnapshot& group, int maxCount) {
  const qsizetype limit = std::clamp(maxCount, 2, kSurveyPoolLimit);
  const QSet<QString> kept = readKept(group.id);
  QStringList pool;
  const auto add = [&](const QString& path) {
    if (pool.size() < limit && !pool.contains(path)) pool.append(path);
  };
  if (const auto reference = within(referencePath, group)) add(*reference);
  if (const auto focusPath = within(focusedPath, group)) add(*focusPath);
  for (const QString& path : group.framePaths) {
    if (kept.contains(path)) add(path);
  }
  for (const QString& path : group.framePaths) add(path);
  surveyPaths = pool;
}

// Focusing the reference in compare leaves the candidate alone, so the two panes keep showing
// different frames.
void BurstProCullingStateMachine::focus(const QString& path, const BurstProGroupSnapshot& group) {
  if (!group.contains(path)) return;
  focusedPath = path;
  if (layoutMode == BurstProLayoutMode::compare && referencePath != path) candidatePath = path;
}

// Survey walks the pool; compare walks the group without its reference. With frames A, B, C, D,
// reference B and candidate A, a step of +1 gives C, and stepping on from D stays at D.
void BurstProCullingStateMachine::stepCandidate(int step, const BurstProGroupSnapshot& group) {
  const bool survey = layoutMode == BurstProLayoutMode::survey;
  QStringList list;
  if (survey && !surveyPaths.isEmpty()) {
    list = surveyPaths;
  } else {
    for (const QString& path : group.framePaths) {
      if (path != referencePath) list.append(path);
    }
    if (list.isEmpty()) list = group.framePaths;
  }
  if (list.isEmpty()) return;
  const QString current = (survey ? focusedPath : candidatePath).value_or(list.front());
  // A current path missing from the list gives -1, which is raised to 0, so the step then counts
  // from the first entry.
  const qsizetype index = std::max<qsizetype>(list.indexOf(current), 0);
  const qsizetype target = std::clamp<qsizetype>(index + step, 0, list.size() - 1);
  focusedPath = list[target];
  if (!survey) candidatePath = list[target];
}

// Swaps the two sides: with reference A and candidate B, B becomes reference and focus, and A the
// candidate. Nothing is recorded when the chosen frame already is the reference.
void BurstProCullingStateMachine::promoteCandidateToReference(const BurstProGroupSnapshot& group) {
  const std::optional<QString> chosen = candidatePath ? candidatePath : focusedPath;
  if (!chosen || !group.contains(*chosen) || referencePath == chosen) return;
  const std::optional<QString> previousReference = referencePath;
  undoStack.append(BurstProDecision::PromoteReference{group.id, previousReference, chosen, *chosen});
  referencePath = chosen;
  if (within(previousReference, group)) candidatePath = previousReference;
  focusedPath = chosen;
}

void BurstProCullingStateMachine::toggleKeep(const QString& path, const BurstProGroupSnapshot& group) {
  if (!group.contains(path)) return;
  QSet<QString> kept = readKept(group.id);
  const bool wasKept = kept.contains(path);
  if (wasKept) {
    kept.remove(path);
  } else {
    kept.insert(path);
  }
  undoStack.append(BurstProDecision::ToggleKeep{group.id, path, wasKept});
  writeKept(group.id, kept);
  focusedPath = path;
  // Stepping comes after the focus is set, since in survey the step starts from the focused frame.
  if (autoAdvanceAfterMark) stepCandidate(1, group);
}

// Asking for the state a frame already has writes nothing and adds no undo entry, but still moves
// the focus and advances.
void BurstProCullingStateMachine::setKeep(bool keep, const QString& path, const BurstProGroupSnapshot& group) {
  if (!group.contains(path)) return;
  QSet<QString> kept = readKept(group.id);
  const bool wasKept = kept.contains(path);
  if (wasKept != keep) {
    if (keep) {
      kept.insert(path);
    } else {
      kept.remove(path);
    }
    undoStack.append(BurstProDecision::ToggleKeep{group.id, path, wasKept});
    writeKept(group.id, kept);
  }
  focusedPath = path;
  if (autoAdvanceAfterMark) stepCandidate(1, group);
}

// Also drops the frame from the kept set. Pool and focus are copied before they change, so undo
// can put both back.
void BurstProCullingStateMachine::excludeSurveyCandidate(const QString& path, const BurstProGroupSnapshot& group) {
  if (!surveyPaths.contains(path)) return;
  QSet<QString> kept = readKept(group.id);
  const bool wasKept = kept.contains(path);
  const QStringList previousSurveyPaths = surveyPaths;
  const std::optional<QString> previousFocused = focusedPath;
  kept.remove(path);
  writeKept(group.id, kept);
  const qsizetype index = surveyPaths.indexOf(path);
  surveyPaths.removeAll(path);
  if (surveyPaths.isEmpty()) {
    focusedPath.reset();
  } else {
    // The index taken before the removal now points at the next frame. Excluding B from A, B, C
    // focuses C; excluding C, the last, focuses B.
    focusedPath = surveyPaths[std::min(index, surveyPaths.size() - 1)];
  }
  undoStack.append(BurstProDecision::ExcludeFromSurvey{group.id, path, wasKept, previousSurveyPaths, previousFocused});
}

void BurstProCullingStateMachine::clearAllKeep(const BurstProGroupSnapshot& group) {
  const QSet<QString> kept = readKept(group.id);
  if (kept.isEmpty()) return;
  // The whole set goes into one entry, so a single undo brings every frame back.
  undoStack.append(BurstProDecision::BulkKept{group.id, kept});
  writeKept(group.id, {});
}

// The newest action is popped whichever group it belongs to; a promotion recorded in another group
// is then dropped without further effect.
bool BurstProCullingStateMachine::undoLastDecision(const std::optional<BurstProGroupSnapshot>& currentGroup) {
  if (undoStack.isEmpty()) return false;
  const BurstProDecisionAction action = undoStack.takeLast();
  const auto isCurrent = [&](const QString& groupID) { return currentGroup && currentGroup->id == groupID; };
  // Edits the present set for one path only, so marks made on other frames since then survive.
  const auto restoreKept = [&](const QString& groupID, const QString& path, bool previousKept) {
    QSet<QString> kept = readKept(groupID);
    if (previousKept) {
      kept.insert(path);
    } else {
      kept.remove(path);
    }
    writeKept(groupID, kept);
  };
  std::visit(Overloaded{
                 [&](const BurstProDecision::ToggleKeep& a) {
                   restoreKept(a.groupID, a.path, a.previousKept);
                   if (isCurrent(a.groupID)) focusedPath = a.path;
                 },
                 [&](const BurstProDecision::ExcludeFromSurvey& a) {
                   // The recorded frame itself, not a guess from the pool: the pool may have
                   // been rebuilt since, and then holds the excluded frame again.
                   restoreKept(a.groupID, a.path, a.previousKept);
                   if (isCurrent(a.groupID)) {
                     surveyPaths = a.previousSurveyPaths;
                     focusedPath = a.previousFocused;
                   }
                 },
                 [&](const BurstProDecision::PromoteReference& a) {
                   if (!isCurrent(a.groupID)) return;
                   referencePath = a.previousReference;
                   candidatePath = a.previousCandidate;
                   focusedPath = a.previousCandidate ? a.previousCandidate : a.previousReference;
                 },
                 [&](const BurstProDecision::BulkKept& a) { writeKept(a.groupID, a.previousKept); },
             },
             action);
  return true;
}

bool BurstProCullingStateMachine::shouldHandleShortcut(bool activeTabIsBursts, BurstWorkspaceMode mode,
                                                       bool tabTourActive, bool hasModalPresented) {
  return activeTabIsBursts && mode == BurstWorkspaceMode::pro && !tabTourActive && !hasModalPresented;
}

// Gives 1 column below two tiles, 2 for two or four tiles (four make a 2 by 2 grid), and 3 for
// three, five or more.
int BurstProCullingStateMachine::adaptiveSurveyColumns(int tileCount) {
  if (tileCount < 2) return 1;
  if (tileCount == 4) return 2;
  return tileCount == 2 ? 2 : 3;
}
