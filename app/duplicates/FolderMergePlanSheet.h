#pragma once

#include "FolderMergePlan.h"

#include <QDialog>

#include <functional>

class DSPillButton;
class DuplicatesSpinner;
class NativeFolderMergeStore;
class QCheckBox;
class QLabel;
class SymbolGlyph;

// The sheet in which a folder merge is confirmed and followed: the two folders, what will be
// copied and skipped, the choice of moving the source folder to the Trash afterwards, and the
// job's progress and end. It shows the plan it was given and reads everything else from the
// store; while a merge executes it cannot be closed.
class FolderMergePlanSheet : public QDialog {
  Q_OBJECT
 public:
  FolderMergePlanSheet(FolderMergePlan plan, NativeFolderMergeStore& store, std::function<void()> onComplete,
                       QWidget* parent = nullptr);

  const FolderMergePlan& plan() const { return plan_; }
  bool isDone() const;
  // "安全合并并清理源夹", "核验并移源夹入回收站" or "开始安全复制补齐".
  static QString primaryTitle(bool trashChosen, bool sourceCanTrash, qint64 copyCount);

  QCheckBox* trashToggle() const { return toggle_; }
  QLabel* toggleHint() const { return toggleHint_; }
  DSPillButton* primaryButton() const { return primary_; }
  DSPillButton* secondaryButton() const { return secondary_; }
  SymbolGlyph* closeButton() const { return close_; }
  QWidget* jobBlock() const { return jobBlock_; }
  QLabel* jobText() const { return jobText_; }
  QLabel* progressText() const { return progress_; }
  QLabel* jobError() const { return jobError_; }
  QLabel* planError() const { return planError_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  FolderMergePlan plan_;
  NativeFolderMergeStore& store_;
  std::function<void()> onComplete_;

  SymbolGlyph* close_;
  QCheckBox* toggle_;
  QLabel* toggleHint_;
  QWidget* jobBlock_;
  DuplicatesSpinner* jobSpinner_;
  QLabel* jobText_;
  QLabel* progress_;
  QLabel* jobError_;
  QLabel* planError_;
  DSPillButton* secondary_;
  DSPillButton* primary_;
};
