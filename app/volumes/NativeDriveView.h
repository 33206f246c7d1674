#pragma once

#include "volumes/DriveRecords.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DriveActionToast;
class DriveFindingsList;
class DriveHealthCard;
class DriveNoteCard;
class DriveRiskList;
class DriveVolumeCard;
class DSPillButton;
class DSScaleFadeEffect;
class DSSpringValue;
class NativeDriveStore;
class NativePageHeader;
class NativeSectionHeader;
class QLabel;
class QVBoxLayout;
class WorkspaceRegistry;

// The drives workspace: which photos of this computer also sit, by content, on an external
// drive. Header actions (card ingest, verify, refresh), the backup health card, the volumes,
// the gap (folders with no copy on any drive), the duplicates call-out and a note on method.
class NativeDriveView : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> openDuplicates;
    std::function<void()> openCardIngest;
  };
  NativeDriveView(NativeDriveStore& store, Actions actions, QWidget* parent = nullptr);

  static void registerWorkspace(WorkspaceRegistry& registry);
  NativeDriveStore& store() const { return store_; }

  // What the page shows, for tests.
  DriveHealthCard* healthCard() const { return health_; }
  const std::vector<DriveVolumeCard*>& volumeCards() const { return cards_; }
  DriveRiskList* riskList() const { return riskList_; }
  // The changed and unreadable files of the last content check, in a section of their own.
  QWidget* findingsSection() const { return findingsSection_; }
  DriveFindingsList* findingsList() const { return findingsList_; }
  DriveNoteCard* emptyDriveCard() const { return emptyDrive_; }
  DriveNoteCard* loadErrorCard() const { return loadError_; }
  DriveNoteCard* gapEmptyCard() const { return gapEmpty_; }
  DriveNoteCard* callout() const { return callout_; }
  DriveNoteCard* methodology() const { return methodology_; }
  DriveActionToast* toast() const { return toast_; }
  DSPillButton* verifyButton() const { return verify_; }
  DSPillButton* refreshButton() const { return refresh_; }
  QString headerBadge() const;
  QString gapTrailingText() const;
  QString roleErrorText() const;
  // The eject confirmation for a card's eject action; shown at once.
  void askEject(const DriveVolume& volume);
  QMessageBox* ejectDialog() const { return ejectDialog_; }
  QMessageBox* ejectAlert() const { return ejectAlert_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void syncVolumes();
  void placeToast();
  void enter();
  void showEjectError(const QString& message);

  NativeDriveStore& store_;
  Actions actions_;
  NativePageHeader* header_;
  DSPillButton* ingest_;
  DSPillButton* verify_;
  DSPillButton* refresh_;
  QWidget* content_;
  DriveHealthCard* health_;
  QWidget* volumesSection_;
  QWidget* roleErrorRow_;
  QLabel* roleErrorIcon_;
  QLabel* roleError_;
  QVBoxLayout* cardsLayout_;
  std::vector<DriveVolumeCard*> cards_;
  DriveNoteCard* emptyDrive_;
  DriveNoteCard* loadError_;
  QWidget* findingsSection_;
  DriveFindingsList* findingsList_;
  QWidget* gapSection_;
  NativeSectionHeader* gapHeader_;
  QLabel* gapTrailing_;
  DriveNoteCard* gapEmpty_;
  DriveRiskList* riskList_;
  DriveNoteCard* callout_;
  DriveNoteCard* methodology_;
  DriveActionToast* toast_;
  DSScaleFadeEffect* toastEffect_;
  // 0 with the toast gone below the bottom edge, 1 in its place.
  DSSpringValue* toastShown_;
  QPointer<QMessageBox> ejectDialog_;
  QPointer<QMessageBox> ejectAlert_;
  bool appeared_ = false;
};
