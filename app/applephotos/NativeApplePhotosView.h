#pragma once

#include "applephotos/ApplePhotoGroup.h"
#include "applephotos/ApplePhotoItem.h"

#include "core/Handoff.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

class ApplePhotoGapHeroCard;
class ApplePhotoGridToolbar;
class ApplePhotoGridView;
class ApplePhotoGroupCard;
class ApplePhotoImportBlockBanner;
class ApplePhotoImportFooter;
class ApplePhotoImportPreflightSheet;
class ApplePhotoImportProgressBanner;
class ApplePhotoImportReportBanner;
class ApplePhotoImportReportSheet;
class DSPillButton;
class DSSegmentedControl;
class HandoffScopeBanner;
class NativeApplePhotosStore;
class NativePageHeader;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QVariantAnimation;
class DSActivitySpinner;
class QScrollArea;
class ToneLabel;
class WorkspaceContext;
class WorkspaceRegistry;

// The Photos-gap workspace: the local photos the system photo library lacks, the library
// scan, their month and folder groups, a grid with selection and the import actions, the
// banners and sheets of the import runs, and the sets other workspaces hand over. The page
// keeps only its view state (selection, group mode, opened group, panel fold, report sheet);
// everything else is the store's.
class NativeApplePhotosView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGroupPanelHeight = 161;

  explicit NativeApplePhotosView(NativeApplePhotosStore& store, QWidget* parent = nullptr);
  ~NativeApplePhotosView() override;

  static NativeApplePhotosStore& storeOf(WorkspaceContext& context);
  NativeApplePhotosStore& store() const { return store_; }
  static void registerWorkspace(WorkspaceRegistry& registry);

  // View state.
  const QString& openedGroupId() const { return activeGroupID_; }
  // Opens a group in the grid (the open one again: the selection empties); closing shows all.
  void openGroup(const QString& groupId);
  void closeGroup();
  ApplePhotoGroupMode mode() const { return groupMode_; }
  void setMode(ApplePhotoGroupMode mode);
  bool isGroupPanelFolded() const { return isGroupPanelCollapsed_; }
  void setGroupPanelCollapsed(bool collapsed);
  const QSet<QString>& selectedIDs() const { return selectedIDs_; }
  void toggleSelection(const QString& path);
  void toggleSelectAll();
  void openImportReport();
  const std::optional<HandoffToken>& pendingIncomingHandoff() const { return pendingIncomingHandoff_; }

  // Derived values.
  std::vector<ApplePhotoItem> visibleItems() const;
  std::optional<qint64> visibleTotal() const;
  QString gridCountText() const;
  std::vector<ApplePhotoItem> selectedItems() const;
  QString allImportTitle() const;
  const ApplePhotoGroup* activeGroup() const;

  ApplePhotoGridView* grid() const { return grid_; }
  ApplePhotoImportFooter* footer() const { return footer_; }
  ApplePhotoImportReportSheet* reportSheet() const;
  ApplePhotoImportPreflightSheet* preflightSheet() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void handleIncomingHandoffIfNeeded();
  void takeHandoff(const HandoffToken& token);
  void rebuildGroupCards();
  void syncSheets();
  void expandGroupPanel(bool animated);
  QWidget* emptyState(const QString& icon, const QString& title, QLabel** body, const QString& action);

  NativeApplePhotosStore& store_;
  // View state.
  QSet<QString> selectedIDs_;
  std::optional<HandoffToken> pendingIncomingHandoff_;
  ApplePhotoGroupMode groupMode_ = ApplePhotoGroupMode::Month;
  QString activeGroupID_;
  QString activeGroupTitle_;
  bool isGroupPanelCollapsed_ = false;
  bool showImportReportSheet_ = false;
  // What the last refresh saw, to react to changes.
  quint64 seenRevision_ = static_cast<quint64>(-1);
  bool seenSkipsRAW_ = false;
  bool seenScanning_ = false;
  quint64 cardsRevision_ = static_cast<quint64>(-1);

  NativePageHeader* header_ = nullptr;
  ToneLabel* statusText_ = nullptr;
  QWidget* statusPill_ = nullptr;
  DSPillButton* scanButton_ = nullptr;
  // Every button that starts a library scan: none may start one while a run writes.
  std::vector<DSPillButton*> scanButtons_;
  HandoffScopeBanner* handoffBanner_ = nullptr;
  QWidget* permissionBanner_ = nullptr;
  ApplePhotoImportBlockBanner* blockBanner_ = nullptr;
  ApplePhotoImportReportBanner* reportBanner_ = nullptr;
  QWidget* scanningState_ = nullptr;
  QLabel* scanningCount_ = nullptr;
  QWidget* neverScanned_ = nullptr;
  QWidget* synced_ = nullptr;
  QLabel* syncedBody_ = nullptr;
  QWidget* main_ = nullptr;
  QWidget* scopeHint_ = nullptr;
  ApplePhotoGapHeroCard* hero_ = nullptr;
  QWidget* groupPanel_ = nullptr;
  QWidget* panelContent_ = nullptr;
  QVariantAnimation* panelAnimation_ = nullptr;
  DSSegmentedControl* modeSwitch_ = nullptr;
  QWidget* analysis_ = nullptr;
  DSActivitySpinner* analysisSpinner_ = nullptr;
  ToneLabel* analysisText_ = nullptr;
  QWidget* noGroups_ = nullptr;
  DSActivitySpinner* noGroupsSpinner_ = nullptr;
  ToneLabel* noGroupsText_ = nullptr;
  QScrollArea* groupArea_ = nullptr;
  QWidget* groupStrip_ = nullptr;
  QHBoxLayout* groupLayout_ = nullptr;
  std::vector<ApplePhotoGroupCard*> cards_;
  ApplePhotoGridToolbar* toolbar_ = nullptr;
  QWidget* gridHost_ = nullptr;
  ApplePhotoGridView* grid_ = nullptr;
  ApplePhotoImportProgressBanner* progress_ = nullptr;
  QWidget* gridOverlay_ = nullptr;
  DSActivitySpinner* gridOverlaySpinner_ = nullptr;
  ToneLabel* gridOverlayText_ = nullptr;
  ApplePhotoImportFooter* footer_ = nullptr;
  QPointer<ApplePhotoImportPreflightSheet> preflightSheet_;
  QPointer<ApplePhotoImportReportSheet> reportSheet_;
  QPointer<QMessageBox> handoffAlert_;
};
