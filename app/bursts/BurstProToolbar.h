#pragma once

#include <QWidget>

class BurstProCullingView;
class BurstProGroupChip;
class DSPillButton;
class DSSegmentedControl;
class DSSwitch;
class NextStepHandoffMenu;
class QLabel;

// The pro culling toolbar: the group chip, the layout switch with zoom, the assist toggles
// and undo, and the kept readout with the hand-off and Trash. It shows the first of three
// arrangements whose width fits: one row, one row without the camera, or two rows with the
// assists below.
class BurstProToolbar : public QWidget {
  Q_OBJECT
 public:
  enum class Arrangement { A, B, C };

  explicit BurstProToolbar(BurstProCullingView& view, QWidget* parent = nullptr);

  // Reads the view, its session and store again.
  void refresh();
  Arrangement arrangement() const { return arrangement_; }
  // The width arrangement A or B needs in one row.
  int oneRowWidth(bool withCamera) const;

  BurstProGroupChip& chip() const { return *chip_; }
  DSSegmentedControl& layoutSwitch() const { return *layoutSwitch_; }
  DSPillButton& zoomButton() const { return *zoomButton_; }
  QLabel& zoomReadout() const { return *zoomReadout_; }
  QLabel& backupBadge() const { return *backupBadge_; }
  DSSwitch& autoAdvance() const { return *autoAdvance_; }
  DSPillButton& pairButton() const { return *pairButton_; }
  DSPillButton& exposureButton() const { return *exposureButton_; }
  DSPillButton& portraitButton() const { return *portraitButton_; }
  DSPillButton& undoButton() const { return *undoButton_; }
  QLabel& keptReadout() const { return *keptReadout_; }
  NextStepHandoffMenu& handoffMenu() const { return *handoff_; }
  DSPillButton& trashButton() const { return *trashButton_; }

  static QString zoomReadoutText(double zoomScale);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QWidget*> layoutAndZoom() const;
  QList<QWidget*> assists() const;
  QList<QWidget*> keptAndTrash() const;
  static int rowWidth(const QList<QWidget*>& widgets);
  void arrange();

  BurstProCullingView& view_;
  Arrangement arrangement_ = Arrangement::A;
  BurstProGroupChip* chip_;
  QLabel* backupBadge_;
  DSSegmentedControl* layoutSwitch_;
  DSPillButton* zoomButton_;
  QLabel* zoomReadout_;
  DSSwitch* autoAdvance_;
  DSPillButton* pairButton_;
  DSPillButton* exposureButton_;
  DSPillButton* portraitButton_;
  DSPillButton* undoButton_;
  QLabel* keptReadout_;
  NextStepHandoffMenu* handoff_;
  DSPillButton* trashButton_;
};
