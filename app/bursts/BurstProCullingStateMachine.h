#pragma once

#include "bursts/BurstProDecisionAction.h"
#include "bursts/BurstProGroupSnapshot.h"
#include "bursts/BurstProLayoutMode.h"
#include "bursts/BurstProViewportState.h"
#include "bursts/BurstWorkspaceMode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The decision state of pro culling over one burst group: mode, layout, reference, candidate,
// focus, survey pool, the shared viewport and the undo stack. It owns no frame data: every
// operation gets a snapshot of the current group, and kept sets are read and written through
// the two callbacks. A path "in the group" is one of the snapshot's frame paths, exactly.
// Main thread only.
class BurstProCullingStateMachine {
 public:
  static constexpr int kSurveyPoolLimit = 6;

  using ReadKept = std::function<QSet<QString>(const QString& groupID)>;
  using WriteKept = std::function<void(const QString& groupID, const QSet<QString>& kept)>;

  BurstProCullingStateMachine(ReadKept readKept, WriteKept writeKept);

  BurstWorkspaceMode mode = BurstWorkspaceMode::browse;
  BurstProLayoutMode layoutMode = BurstProLayoutMode::compare;
  std::optional<QString> activeGroupID;
  std::optional<QString> focusedPath;
  std::optional<QString> referencePath;
  std::optional<QString> candidatePath;
  QStringList surveyPaths;
  bool autoAdvanceAfterMark = false;
  bool preferPairedRAW = false;
  bool showPreviewExposureAssist = false;
  bool showPortraitVisionAssist = false;
  BurstProViewportState viewport;
  // Newest last; unbounded, emptied only by undo.
  QList<BurstProDecisionAction> undoStack;
  ReadKept readKept;
  WriteKept writeKept;

  void enterProMode(const BurstProGroupSnapshot& group, const std::optional<QString>& focused);
  // Choosing the group again only moves the focus (to a valid `focused`) and drops pool
  // entries that left it; another group starts fresh from its recommendation and kept set.
  void selectGroup(const BurstProGroupSnapshot& group, const std::optional<QString>& focused);
  void exitToBrowse();
  void setLayoutMode(BurstProLayoutMode layout, const BurstProGroupSnapshot& group);
  // maxCount is clamped to 2…6.
  void resetSurveyPool(const BurstProGroupSnapshot& group, int maxCount = kSurveyPoolLimit);
  void focus(const QString& path, const BurstProGroupSnapshot& group);
  // Moves focus (and in compare, the candidate) by `step` without wrapping around.
  void stepCandidate(int step, const BurstProGroupSnapshot& group);
  void promoteCandidateToReference(const BurstProGroupSnapshot& group);
  void toggleKeep(const QString& path, const BurstProGroupSnapshot& group);
  void setKeep(bool keep, const QString& path, const BurstProGroupSnapshot& group);
  void excludeSurveyCandidate(const QString& path, const BurstProGroupSnapshot& group);
  void clearAllKeep(const BurstProGroupSnapshot& group);
  // True when an action was taken off the stack. Kept sets are restored in the recorded
  // group whichever group is current; focus, reference, candidate and pool only while the
  // recorded group is `currentGroup`.
  bool undoLastDecision(const std::optional<BurstProGroupSnapshot>& currentGroup);

  static bool shouldHandleShortcut(bool activeTabIsBursts, BurstWorkspaceMode mode, bool tabTourActive,
                                   bool hasModalPresented);
  static int adaptiveSurveyColumns(int tileCount);

 private:
  static std::optional<QString> within(const std::optional<QString>& path, const BurstProGroupSnapshot& group);
};
