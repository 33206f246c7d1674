/*
 * Puts a signal-emitting layer over a culling state machine, which makes the actual decisions. An
 * operation takes a snapshot of the group, runs on the machine and then copies the machine's state
 * back into the session's fields, which views read. The machine exists only after bindIfNeeded,
 * normally reached through enterPro; before that, operations that need it change nothing.
 * Preferences and the viewport go the other way: they are set here first and then written to the
 * machine. Keep marks are read and written in the store through two callbacks.
 */
#include "BurstProCullingSession.h"

#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstProStore.h"
#include "bursts/BurstProZoomMath.h"

#include <algorithm>

BurstProCullingSession::BurstProCullingSession(BurstProFullResCache* cache, QObject* parent)
    : QObject(parent), cache_(cache ? cache : &BurstProFullResCache::shared()) {}

BurstProCullingSession::~BurstProCullingSession() = default;

void BurstProCullingSession::setFocusedPath(const std::optional<QString>& path) {
  // Changes only the session's copy. enterPro uses it as the fallback focus, and the next sync
  // replaces it with the machine's value.
  focusedPath_ = path;
  emit focusedPathChanged();
}

void BurstProCullingSession::setLastBrowseAnchorGroupID(const std::optional<QString>& id) {
  lastBrowseAnchorGroupID_ = id;
  emit lastBrowseAnchorGroupIDChanged();
}

void BurstProCullingSession::setAutoAdvanceAfterMark(bool on) {
  // Stored here as well as in the machine, so a choice made before binding is kept and handed over
  // by bindIfNeeded. The three setters below work the same way.
  autoAdvanceAfterMark_ = on;
  emit autoAdvanceAfterMarkChanged();
  if (machine_) machine_->autoAdvanceAfterMark = on;
}

void BurstProCullingSession::setPreferPairedRAW(bool on) {
  preferPairedRAW_ = on;
  emit preferPairedRAWChanged();
  if (machine_) machine_->preferPairedRAW = on;
}

void BurstProCullingSession::setShowPreviewExposureAssist(bool on) {
  showPreviewExposureAssist_ = on;
  emit showPreviewExposureAssistChanged();
  if (machine_) machine_->showPreviewExposureAssist = on;
}

void BurstProCullingSession::setShowPortraitVisionAssist(bool on) {
  showPortraitVisionAssist_ = on;
  emit showPortraitVisionAssistChanged();
  if (machine_) machine_->showPortraitVisionAssist = on;
}

void BurstProCullingSession::bindIfNeeded(BurstProStore& store) {
  // Binding again to the same store keeps the machine, and with it the undo stack. Another store
  // gets a new machine, which starts without the old history.
  if (boundStore_ == &store && machine_) return;
  boundStore_ = &store;
  // The callbacks live as long as the machine, which may be longer than the store. The QPointer
  // turns null when the store is destroyed, and they then read an empty set and write nothing.
  const QPointer<BurstProStore> weak(&store);
  auto readKept = [weak](const QString& groupID) -> QSet<QString> {
    if (!weak) return {};
    const QList<BurstSequenceGroup>& groups = weak->groups();
    // Looked up by ID on each call because the store's list can change between calls. A group that
    // is gone reads as having nothing kept.
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == groupID; });
    return group == groups.end() ? QSet<QString>() : weak->keptPaths(*group);
  };
  auto writeKept = [weak](const QString& groupID, const QSet<QString>& kept) {
    if (weak) weak->setKeptPaths(kept, groupID);
  };
  auto machine = std::make_unique<BurstProCullingStateMachine>(std::move(readKept), std::move(writeKept));
  machine->autoAdvanceAfterMark = autoAdvanceAfterMark_;
  machine->preferPairedRAW = preferPairedRAW_;
  machine->showPreviewExposureAssist = showPreviewExposureAssist_;
  machine->showPortraitVisionAssist = showPortraitVisionAssist_;
  machine_ = std::move(machine);
}

// Picks the group in order: the preferred one, the last active one, the browse anchor, then the
// first in the store. An ID that is no longer in the list counts as unset, so a stale active group
// falls through to the anchor.
void BurstProCullingSession::enterPro(BurstProStore& store, const std::optional<BurstSequenceGroup>& preferredGroup,
                                      const std::optional<QString>& focused) {
  bindIfNeeded(store);
  const QList<BurstSequenceGroup>& groups = store.groups();
  const auto byID = [&](const std::optional<QString>& id) -> const BurstSequenceGroup* {
    if (!id) return nullptr;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == *id; });
    return found == groups.end() ? nullptr : &*found;
  };
  const BurstSequenceGroup* group = preferredGroup ? &*preferredGroup : nullptr;
  if (!group) group = byID(activeGroupID_);
  if (!group) group = byID(lastBrowseAnchorGroupID_);
  if (!group && !groups.isEmpty()) group = &groups.front();
  if (!group) {
    // With no groups there is nothing to hand to the machine, so only the session's mode changes.
    mode_ = BurstWorkspaceMode::pro;
    emit modeChanged();
    return;
  }
  // The group may live in the store's list, which the callbacks below can replace.
  const BurstSequenceGroup chosen = *group;
  setLastBrowseAnchorGroupID(chosen.id);
  machine_->enterProMode(snapshot(chosen), focused ? focused : focusedPath_);
  syncFromMachine();
}

void BurstProCullingSession::exitToBrowse() {
  // Must come before the sync below, which overwrites activeGroupID_ with whatever the machine
  // holds after leaving.
  if (activeGroupID_) setLastBrowseAnchorGroupID(activeGroupID_);
  if (machine_) {
    machine_->exitToBrowse();
    syncFromMachine();
  }
  clearFullResCache();
}

void BurstProCullingSession::selectGroup(const BurstSequenceGroup& group, const std::optional<QString>& focused) {
  setLastBrowseAnchorGroupID(group.id);
  if (machine_) {
    machine_->selectGroup(snapshot(group), focused);
    syncFromMachine();
  }
  // Runs even without a machine, as does setting the anchor above: full-resolution bitmaps of the
  // previous group are not carried over.
  clearFullResCache();
}

void BurstProCullingSession::setLayout(BurstProLayoutMode layout, const BurstSequenceGroup& group) {
  if (machine_) {
    machine_->setLayoutMode(layout, snapshot(group));
    syncFromMachine();
  }
  // Only the survey layout drops the full-resolution bitmaps; switching to another layout leaves
  // the cache alone.
  if (layout == BurstProLayoutMode::survey) clearFullResCache();
}

BurstProGroupSnapshot BurstProCullingSession::snapshot(const BurstSequenceGroup& group) {
  BurstProGroupSnapshot snap{group.id, {}, std::nullopt};
  snap.framePaths.reserve(group.frames.size());
  for (const BurstFrameItem& frame : group.frames) {
    snap.framePaths.append(frame.filePath);
    // The first recommended frame wins, and later ones are ignored. With none, the path stays
    // unset.
    if (!snap.recommendedPath && frame.isRecommended()) snap.recommendedPath = frame.filePath;
  }
  return snap;
}

template <class Operation>
void BurstProCullingSession::forward(const BurstSequenceGroup& group, Operation operation) {
  if (machine_) operation(*machine_, snapshot(group));
  syncFromMachine();
}

void BurstProCullingSession::focus(const QString& path, const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.focus(path, snap); });
}

void BurstProCullingSession::stepCandidate(int step, const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.stepCandidate(step, snap); });
}

void BurstProCullingSession::promoteCandidateToReference(const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.promoteCandidateToReference(snap); });
}

void BurstProCullingSession::toggleKeep(const QString& path, const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.toggleKeep(path, snap); });
}

void BurstProCullingSession::setKeep(bool keep, const QString& path, const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.setKeep(keep, path, snap); });
}

void BurstProCullingSession::excludeSurveyCandidate(const QString& path, const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.excludeSurveyCandidate(path, snap); });
}

void BurstProCullingSession::resetSurveyPool(const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.resetSurveyPool(snap); });
}

void BurstProCullingSession::clearAllKeep(const BurstSequenceGroup& group) {
  forward(group, [&](auto& m, const auto& snap) { m.clearAllKeep(snap); });
}

void BurstProCullingSession::undo(const std::optional<BurstSequenceGroup>& group) {
  if (machine_) {
    // Undo also works without a group; the machine then gets no snapshot.
    machine_->undoLastDecision(group ? std::optional(snapshot(*group)) : std::nullopt);
  }
  syncFromMachine();
}

void BurstProCullingSession::syncFromMachine() {
  if (!machine_) return;
  // Every mirror is written before any is announced: a view that reacts to the mode must
  // already see the group it was entered on, or it shows (and selects) another one.
  mode_ = machine_->mode;
  layoutMode_ = machine_->layoutMode;
  activeGroupID_ = machine_->activeGroupID;
  focusedPath_ = machine_->focusedPath;
  referencePath_ = machine_->referencePath;
  candidatePath_ = machine_->candidatePath;
  surveyPaths_ = machine_->surveyPaths;
  viewport_ = machine_->viewport;
  canUndo_ = !machine_->undoStack.isEmpty();
  // All nine signals are sent on every sync, whether or not the value changed, so handlers should
  // be cheap and must not start another sync unconditionally.
  emit modeChanged();
  emit layoutModeChanged();
  emit activeGroupIDChanged();
  emit focusedPathChanged();
  emit referencePathChanged();
  emit candidatePathChanged();
  emit surveyPathsChanged();
  emit viewportChanged();
  emit canUndoChanged();
}

// Changes the session's viewport first, so zoom and pan work even without a machine. The copy back
// into the machine is needed because the next sync reads the viewport from there and would
// otherwise undo the change.
void BurstProCullingSession::changeViewport(const std::function<void(BurstProViewportState&)>& change) {
  change(viewport_);
  emit viewportChanged();
  if (machine_) machine_->viewport = viewport_;
}

void BurstProCullingSession::resetViewport() {
  changeViewport([](BurstProViewportState& v) { v.resetToFit(); });
}

void BurstProCullingSession::toggleFitAndOneToOne(QSizeF image, QSizeF viewport, double backingScale) {
  changeViewport([&](BurstProViewportState& v) { v.toggleFitAndOneToOne(image, viewport, backingScale); });
}

void BurstProCullingSession::enterOneToOne(QSizeF image, QSizeF viewport, double backingScale) {
  changeViewport([&](BurstProViewportState& v) { v.enterOneToOne(image, viewport, backingScale); });
}

void BurstProCullingSession::updateZoom(double zoom, QSizeF image, QSizeF viewport, double backingScale) {
  changeViewport([&](BurstProViewportState& v) { v.setZoom(zoom, image, viewport, backingScale); });
}

void BurstProCullingSession::updateNormalizedFocus(QPointF focus) {
  // Clamped here because the canvas passes on the requested focus as it is.
  changeViewport([&](BurstProViewportState& v) { v.normalizedFocus = BurstProZoomMath::clampedFocus(focus); });
}

void BurstProCullingSession::clearFullResCache() { cache_->clear(); }
