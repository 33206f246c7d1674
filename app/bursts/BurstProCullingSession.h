#pragma once

#include "bursts/BurstProCullingStateMachine.h"
#include "bursts/BurstProGroupSnapshot.h"
#include "bursts/BurstProLayoutMode.h"
#include "bursts/BurstProViewportState.h"
#include "bursts/BurstSequenceGroup.h"
#include "bursts/BurstWorkspaceMode.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BurstProFullResCache;
class BurstProStore;

// The object the bursts page and every pro culling view talk to. It owns one state machine
// per bursts store, turns each action into a machine operation on a snapshot of the group,
// and then mirrors the machine into its properties, each of which announces every
// assignment. Kept sets live in the store; the machine reaches them through callbacks that
// hold the store weakly. It also holds the viewport all panes share, and empties the
// full-resolution cache when the group, the survey layout or the mode changes. Main thread.
class BurstProCullingSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(BurstWorkspaceMode mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(BurstProLayoutMode layoutMode READ layoutMode NOTIFY layoutModeChanged)
  Q_PROPERTY(std::optional<QString> activeGroupID READ activeGroupID NOTIFY activeGroupIDChanged)
  Q_PROPERTY(std::optional<QString> focusedPath READ focusedPath WRITE setFocusedPath NOTIFY focusedPathChanged)
  Q_PROPERTY(std::optional<QString> referencePath READ referencePath NOTIFY referencePathChanged)
  Q_PROPERTY(std::optional<QString> candidatePath READ candidatePath NOTIFY candidatePathChanged)
  Q_PROPERTY(QStringList surveyPaths READ surveyPaths NOTIFY surveyPathsChanged)
  Q_PROPERTY(bool autoAdvanceAfterMark READ autoAdvanceAfterMark WRITE setAutoAdvanceAfterMark NOTIFY autoAdvanceAfterMarkChanged)
  Q_PROPERTY(bool preferPairedRAW READ preferPairedRAW WRITE setPreferPairedRAW NOTIFY preferPairedRAWChanged)
  Q_PROPERTY(bool showPreviewExposureAssist READ showPreviewExposureAssist WRITE setShowPreviewExposureAssist NOTIFY showPreviewExposureAssistChanged)
  Q_PROPERTY(bool showPortraitVisionAssist READ showPortraitVisionAssist WRITE setShowPortraitVisionAssist NOTIFY showPortraitVisionAssistChanged)
  Q_PROPERTY(BurstProViewportState viewport READ viewport NOTIFY viewportChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
  Q_PROPERTY(std::optional<QString> lastBrowseAnchorGroupID READ lastBrowseAnchorGroupID WRITE setLastBrowseAnchorGroupID NOTIFY lastBrowseAnchorGroupIDChanged)

 public:
  // cache: the full-resolution cache to empty; the program-wide one when none is given.
  explicit BurstProCullingSession(BurstProFullResCache* cache = nullptr, QObject* parent = nullptr);
  ~BurstProCullingSession() override;

  BurstWorkspaceMode mode() const { return mode_; }
  BurstProLayoutMode layoutMode() const { return layoutMode_; }
  const std::optional<QString>& activeGroupID() const { return activeGroupID_; }
  const std::optional<QString>& focusedPath() const { return focusedPath_; }
  const std::optional<QString>& referencePath() const { return referencePath_; }
  const std::optional<QString>& candidatePath() const { return candidatePath_; }
  const QStringList& surveyPaths() const { return surveyPaths_; }
  bool autoAdvanceAfterMark() const { return autoAdvanceAfterMark_; }
  bool preferPairedRAW() const { return preferPairedRAW_; }
  bool showPreviewExposureAssist() const { return showPreviewExposureAssist_; }
  bool showPortraitVisionAssist() const { return showPortraitVisionAssist_; }
  const BurstProViewportState& viewport() const { return viewport_; }
  bool canUndo() const { return canUndo_; }
  const std::optional<QString>& lastBrowseAnchorGroupID() const { return lastBrowseAnchorGroupID_; }

  // The bursts page sets these from the browse selection before entering.
  void setFocusedPath(const std::optional<QString>& path);
  void setLastBrowseAnchorGroupID(const std::optional<QString>& id);
  // Stored here and written through to the machine.
  void setAutoAdvanceAfterMark(bool on);
  void setPreferPairedRAW(bool on);
  void setShowPreviewExposureAssist(bool on);
  void setShowPortraitVisionAssist(bool on);

  // A new machine (and undo history) whenever the store is another one.
  void bindIfNeeded(BurstProStore& store);
  // Enters pro mode on the preferred group, else the current one, else the last browsed one,
  // else the store's first; with no groups at all only the mode changes.
  void enterPro(BurstProStore& store, const std::optional<BurstSequenceGroup>& preferredGroup = std::nullopt,
                const std::optional<QString>& focused = std::nullopt);
  void exitToBrowse();
  void selectGroup(const BurstSequenceGroup& group, const std::optional<QString>& focused = std::nullopt);
  void setLayout(BurstProLayoutMode layout, const BurstSequenceGroup& group);
  static BurstProGroupSnapshot snapshot(const BurstSequenceGroup& group);

  void focus(const QString& path, const BurstSequenceGroup& group);
  void stepCandidate(int step, const BurstSequenceGroup& group);
  void promoteCandidateToReference(const BurstSequenceGroup& group);
  void toggleKeep(const QString& path, const BurstSequenceGroup& group);
  void setKeep(bool keep, const QString& path, const BurstSequenceGroup& group);
  void excludeSurveyCandidate(const QString& path, const BurstSequenceGroup& group);
  void resetSurveyPool(const BurstSequenceGroup& group);
  void clearAllKeep(const BurstSequenceGroup& group);
  void undo(const std::optional<BurstSequenceGroup>& group);

  void resetViewport();
  void toggleFitAndOneToOne(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  void enterOneToOne(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  void updateZoom(double zoom, QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  // Each coordinate clamped to 0…1.
  void updateNormalizedFocus(QPointF focus);

 signals:
  void modeChanged();
  void layoutModeChanged();
  void activeGroupIDChanged();
  void focusedPathChanged();
  void referencePathChanged();
  void candidatePathChanged();
  void surveyPathsChanged();
  void autoAdvanceAfterMarkChanged();
  void preferPairedRAWChanged();
  void showPreviewExposureAssistChanged();
  void showPortraitVisionAssistChanged();
  void viewportChanged();
  void canUndoChanged();
  void lastBrowseAnchorGroupIDChanged();

 private:
  template <class Operation>
  void forward(const BurstSequenceGroup& group, Operation operation);
  void syncFromMachine();
  void changeViewport(const std::function<void(BurstProViewportState&)>& change);
  void clearFullResCache();

  BurstProFullResCache* cache_;
  std::unique_ptr<BurstProCullingStateMachine> machine_;
  QPointer<BurstProStore> boundStore_;

  BurstWorkspaceMode mode_ = BurstWorkspaceMode::browse;
  BurstProLayoutMode layoutMode_ = BurstProLayoutMode::compare;
  std::optional<QString> activeGroupID_;
  std::optional<QString> focusedPath_;
  std::optional<QString> referencePath_;
  std::optional<QString> candidatePath_;
  QStringList surveyPaths_;
  bool autoAdvanceAfterMark_ = false;
  bool preferPairedRAW_ = false;
  bool showPreviewExposureAssist_ = false;
  bool showPortraitVisionAssist_ = false;
  BurstProViewportState viewport_;
  bool canUndo_ = false;
  std::optional<QString> lastBrowseAnchorGroupID_;
};
