#pragma once

#include "CullConfirmAction.h"
#include "CullSession.h"
#include "CullViewMode.h"
#include "CullViewSlots.h"

#include <QWidget>

#include <functional>

class CullGridView;
class DSActivitySpinner;
class DSOdometerCounter;
class DSPillButton;
class DSSegmentedControl;
class NativeCullStore;
class NextStepHandoffMenu;
class QPushButton;
class QStackedWidget;

// The frame of an open session: the top bar (back, name and folder, progress and counts, the
// mode switch, AI review, hand-off, next step and further session actions), the truncation
// banner, and the stage of the store's mode: the group grid, or the loupe and compare views
// built through the view slots. Hand-off, reset and delete go back to the page root.
class CullWorkspaceView : public QWidget {
  Q_OBJECT
 public:
  CullWorkspaceView(NativeCullStore& store, std::function<void()> onHandoff,
                    std::function<void(CullConfirmAction)> onConfirm, const CullViewSlots& viewSlots = CullViewSlots::shared(),
                    QWidget* parent = nullptr);

  // "date · folder", the folder with a leading home folder written "~".
  static QString subtitle(const CullSession& session, const QString& home);
  // The progress rounded half away from zero, "43%"; a value that is not a number reads 0.
  static QString percentText(double progress);
  static qint64 percentValue(double progress);
  static QString reviewedText(const CullSummary& summary);
  static QString truncationText(qint64 photoCount, qint64 truncated);
  // Every kept photo's path, then its RAW file, in group order.
  static QStringList keptPaths(const CullSession& session);

  // The modes the switch offers now: compare only for a current group of more than one photo.
  std::vector<CullViewMode> offeredModes() const;
  // As choosing a segment does.
  void chooseMode(CullViewMode mode);
  // The more-actions menu as it is built when opened.
  QMenu* buildMoreMenu();

  CullGridView& grid() const { return *grid_; }
  QWidget* stage() const;
  bool showsTruncationBanner() const;
  DSPillButton& handoffButton() const { return *handoff_; }
  DSPillButton& aiButton() const { return *ai_; }
  DSActivitySpinner& aiSpinner() const { return *aiSpinner_; }
  NextStepHandoffMenu& nextStepMenu() const { return *nextStep_; }
  QWidget& topBar() const { return *topBar_; }

 private:
  void refresh();
  void refreshMode();
  QWidget* stageFor(CullViewMode mode);

  NativeCullStore& store_;
  std::function<void()> onHandoff_;
  std::function<void(CullConfirmAction)> onConfirm_;
  const CullViewSlots& slots_;
  QWidget* topBar_;
  QWidget* titleBlock_;
  QWidget* progress_;
  DSOdometerCounter* percent_;
  QWidget* pickedChip_;
  QWidget* rejectedChip_;
  DSSegmentedControl* modeSwitch_;
  DSPillButton* ai_;
  DSActivitySpinner* aiSpinner_;
  DSPillButton* handoff_;
  NextStepHandoffMenu* nextStep_;
  QPushButton* more_;
  QWidget* banner_;
  QStackedWidget* stack_;
  CullGridView* grid_;
  QWidget* loupe_ = nullptr;
  QWidget* compare_ = nullptr;
};
