#pragma once

#include "FolderMergePlanSheet.h"

#include <QPointer>
#include <QScrollArea>
#include <QUrl>

#include <functional>

class DSPillButton;
class NativeFolderMergeStore;
class QVBoxLayout;
struct FolderBackupPair;

// The folder-merge mode of the duplicates page: the summary banner over the pair cards (or
// the loading, error or empty card). A merge button asks the store for the plan of that
// direction; the plan sheet is open while the store holds a plan.
class NativeFolderMergeSectionView : public QScrollArea {
  Q_OBJECT
 public:
  NativeFolderMergeSectionView(NativeFolderMergeStore& store, QUrl baseUrl, std::function<void()> onMergeCompleted,
                               QWidget* parent = nullptr);

  // "正在检测高度相似的文件夹…" or "自动发现 N 对高度相似文件夹".
  QString bannerTitle() const;
  DSPillButton* refreshButton() const { return refresh_; }
  // The merge buttons of each card, first for folder A, then for folder B.
  const QList<DSPillButton*>& mergeButtons() const { return mergeButtons_; }
  FolderMergePlanSheet* sheet() const { return sheet_; }
  // "loading", "error", "list" or "empty".
  QString contentKind() const { return contentKind_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleSync();
  void sync();
  void rebuildContent();
  QWidget* pairCard(const FolderBackupPair& pair);
  void syncSheet();

  NativeFolderMergeStore& store_;
  QUrl baseUrl_;
  std::function<void()> onMergeCompleted_;

  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QWidget* banner_;
  class QLabel* bannerTitle_;
  DSPillButton* refresh_;
  QWidget* content_ = nullptr;
  QString contentKind_;
  QString contentKey_;  // what the content was built from, so an unchanged store keeps it
  QList<DSPillButton*> mergeButtons_;
  QList<QWidget*> spinners_;
  QPointer<FolderMergePlanSheet> sheet_;
  bool syncPending_ = false;
};
