#pragma once

#include "applephotos/ApplePhotoGroup.h"

#include <QWidget>

class ApplePhotoGapHeroCard;
class ApplePhotoGroupCard;
class DSPillButton;
class DSSegmentedControl;
class NativeApplePhotosStore;
class NativePageHeader;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QScrollArea;
class WorkspaceContext;
class WorkspaceRegistry;

// The Photos-gap workspace: the scan of the system photo library, the month and folder
// groups of the photos it lacks (a card limits the list to its group), and the missing
// photos as a plain list bound to the store.
class NativeApplePhotosView : public QWidget {
  Q_OBJECT
 public:
  explicit NativeApplePhotosView(NativeApplePhotosStore& store, QWidget* parent = nullptr);

  static NativeApplePhotosStore& storeOf(WorkspaceContext& context);
  static void registerWorkspace(WorkspaceRegistry& registry);

  // The group the list is limited to, if any.
  const QString& openedGroupId() const { return openedGroupId_; }
  void openGroup(const QString& groupId);
  ApplePhotoGroupMode mode() const { return mode_; }
  void setMode(ApplePhotoGroupMode mode);
  bool isGroupPanelFolded() const;

 private:
  void refresh();
  void takeIncomingHandoff();
  void rebuildGroups();
  void rebuildList();
  std::vector<ApplePhotoItem> listedItems() const;

  NativeApplePhotosStore& store_;
  NativePageHeader* header_ = nullptr;
  DSPillButton* scanButton_ = nullptr;
  DSPillButton* rawButton_ = nullptr;
  DSPillButton* settingsButton_ = nullptr;
  DSSegmentedControl* modeSwitch_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* scope_ = nullptr;
  QWidget* handoffBanner_ = nullptr;
  QLabel* handoffText_ = nullptr;
  ApplePhotoGapHeroCard* hero_ = nullptr;
  QWidget* groupPanel_ = nullptr;  // header row and cards; folds away while the list scrolls
  QLabel* analysis_ = nullptr;
  QLabel* noGroups_ = nullptr;
  QScrollArea* groupArea_ = nullptr;
  QWidget* groupStrip_ = nullptr;
  QHBoxLayout* groupLayout_ = nullptr;
  std::vector<ApplePhotoGroupCard*> cards_;
  QListWidget* list_ = nullptr;
  ApplePhotoGroupMode mode_ = ApplePhotoGroupMode::Month;
  QString openedGroupId_;
  quint64 shownRevision_ = static_cast<quint64>(-1);
  bool shownSkipsRAW_ = false;
};
