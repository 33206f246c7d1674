#pragma once

#include "CleanupPlanResponse.h"
#include "DuplicatePhotoItem.h"
#include "DuplicateStoragePolicy.h"
#include "DuplicatesSubModeRow.h"

#include "core/Handoff.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ColdCacheStatusBanner;
class DSBottomSlide;
class DSPillButton;
class DuplicatesSpinner;
class DuplicatesStateCard;
class DuplicatesStorageBar;
class DuplicatesSubModeRow;
class DuplicatesSummaryCard;
class DuplicatesToast;
class HandoffScopeBanner;
class NativeDuplicatesStore;
class NativeDuplicatesTable;
class NativeFolderMergeSectionView;
class NativeFolderMergeStore;
class NativePageHeader;
class QMessageBox;
class QScrollArea;
class QuickFilePreviewSheet;
class QVBoxLayout;
class WorkspaceRegistry;

// The duplicates workspace: the header ("重复照片", its group badge, the photographs-only
// switch, refresh and the one-click cleanup), the mode row, the storage-scope bar, the
// offline-copy and hand-off banners, and the content: the loading, error or empty card, or
// the summary over the table of groups, with the toast and its undo at the bottom. Every
// move to the Trash is confirmed first and names the storage scope it applies to.
class NativeDuplicatesView : public QWidget {
  Q_OBJECT
 public:
  // One move to the Trash waiting for the user's answer.
  struct TrashConfirmation {
    QStringList paths;
    QString message;  // the whole text of the dialog: scope title, " · ", the request
    qint64 filterRevision = 0;
  };

  NativeDuplicatesView(NativeDuplicatesStore& store, bool initialPhotographyOnly, std::function<void()> onRefreshGallery,
                       QWidget* parent = nullptr);
  ~NativeDuplicatesView() override;

  // The duplicates tab's entry: its page, the store's warm-up two seconds after the service
  // is ready, the reloads on index changes, and the offline copy while the service is away.
  static void registerWorkspace(WorkspaceRegistry& registry);

  // Each time the page is shown: takes over a waiting hand-off, or loads what is due.
  void appear();
  // Asks the user to confirm; dropped when the filters moved on since `revision`, without
  // paths, while loading or cleaning, or while a confirmation is up.
  void confirmTrash(const QStringList& paths, const QString& message, qint64 revision);
  // Closes the confirmation and the preview.
  void dismissExactSelection();
  void updateStoragePolicy(const DuplicateStoragePolicy& policy);
  void handleIncomingHandoffIfNeeded();
  void togglePhotographyOnly();
  void refreshAll();
  QCoro::Task<> cleanupAll();
  void openPreview(const DuplicatePhotoItem& item);
  // Shows the exact groups or the folder pairs; the pairs load on their first showing.
  void setSubMode(DuplicatesSubModeRow::Mode mode, bool animated = true);

  // "将把 G 组中的 F 个重复副本（共 X MB）移入回收站，保留母本及受保护的备份。"
  static QString cleanupMessage(const CleanupPlanResponse& plan);
  // "将把 N 个重复副本移入回收站，保留母本及受保护的备份。"
  static QString copiesMessage(qsizetype count);
  // The confirmation of the user's own pick of copies that lie in a kept backup.
  static QString keptBackupMessage(qsizetype count);
  static QString previewSubtitle(const DuplicatePhotoItem& item);

  const std::optional<TrashConfirmation>& pendingTrash() const { return pendingTrash_; }
  bool showsTrashConfirmation() const { return showsTrashConfirmation_; }
  const std::optional<HandoffToken>& pendingIncomingHandoff() const { return pendingIncomingHandoff_; }
  const std::optional<DuplicatePhotoItem>& previewItem() const { return previewItem_; }
  QMessageBox* trashDialog() const;
  QMessageBox* handoffDialog() const;
  QuickFilePreviewSheet* previewSheet() const;
  NativePageHeader* header() const { return header_; }
  DSPillButton* photographyButton() const { return photographyButton_; }
  DSPillButton* refreshButton() const { return refreshButton_; }
  DSPillButton* cleanupButton() const { return cleanupButton_; }
  DuplicatesStorageBar* storageBar() const { return storageBar_; }
  ColdCacheStatusBanner* cacheBanner() const { return cacheBanner_; }
  HandoffScopeBanner* handoffBanner() const { return handoffBanner_; }
  DuplicatesStateCard* stateCard() const { return stateCard_; }
  QScrollArea* stateScroll() const { return stateScroll_; }
  DuplicatesSummaryCard* summary() const { return summary_; }
  NativeDuplicatesTable* table() const { return table_; }
  DuplicatesToast* toast() const { return toast_; }
  DSBottomSlide* toastSlide() const { return toastSlide_; }
  DuplicatesSubModeRow* subModeRow() const { return subModeRow_; }
  DuplicatesSubModeRow::Mode subMode() const { return subMode_; }
  NativeFolderMergeStore& mergeStore() const { return *mergeStore_; }
  NativeFolderMergeSectionView* mergeSection() const { return mergeSection_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void scheduleSync();
  void sync();
  void syncTable();
  // Where the toast rests: centred, 18 above the page's bottom.
  QRect toastRestingRect() const;
  void presentTrashDialog();
  void presentHandoffDialog();
  void watchHandoffs();
  QCoro::Task<> reloadBoth();

  NativeDuplicatesStore& store_;
  bool initialPhotographyOnly_;
  std::function<void()> onRefreshGallery_;

  NativePageHeader* header_;
  DSPillButton* photographyButton_;
  DSPillButton* refreshButton_;
  DSPillButton* cleanupButton_;
  DuplicatesSpinner* cleanupSpinner_;
  DuplicatesSubModeRow* subModeRow_;
  DuplicatesStorageBar* storageBar_;
  QWidget* cacheBannerRow_;
  ColdCacheStatusBanner* cacheBanner_;
  QWidget* handoffBannerRow_;
  HandoffScopeBanner* handoffBanner_ = nullptr;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
  DuplicatesStateCard* stateCard_;
  QScrollArea* stateScroll_;
  DuplicatesSummaryCard* summary_;
  NativeDuplicatesTable* table_ = nullptr;
  qint64 tableRevision_ = -1;
  DuplicatesToast* toast_;
  DSBottomSlide* toastSlide_;
  NativeFolderMergeStore* mergeStore_;
  NativeFolderMergeSectionView* mergeSection_;
  DuplicatesSubModeRow::Mode subMode_ = DuplicatesSubModeRow::Mode::exactGroups;

  bool syncPending_ = false;
  std::optional<TrashConfirmation> pendingTrash_;
  bool showsTrashConfirmation_ = false;
  std::optional<HandoffToken> pendingIncomingHandoff_;
  std::optional<HandoffToken> lastSeenHandoff_;
  std::optional<DuplicatePhotoItem> previewItem_;
  QPointer<QMessageBox> trashDialog_;
  QPointer<QMessageBox> handoffDialog_;
  QPointer<QuickFilePreviewSheet> previewSheet_;
};
