#pragma once

#include "applephotos/ApplePhotoImportJournal.h"

#include <QDialog>

#include <optional>

class ApplePhotoFailureList;
class DSPillButton;
class QHBoxLayout;
class QVBoxLayout;

// The full account of the last import run: four tiles, the pending-index and uncertain-write
// notices, the failed files filtered by category chips, and retry of the failed files only.
// It follows the journal it is given while open; the chip choice starts at "all" each time.
class ApplePhotoImportReportSheet : public QDialog {
  Q_OBJECT
 public:
  ApplePhotoImportReportSheet(const ApplePhotoImportJournal& journal, bool canAct, QWidget* parent = nullptr);
  void setJournal(const ApplePhotoImportJournal& journal, bool canAct);

  // "全部失败 (N)", then "<category> (n)" per category with failures; counts without grouping.
  static QStringList chipTitles(const ApplePhotoImportJournal& journal);
  static QString indexExplanation(const ApplePhotoImportJournal& journal);

  void selectCategory(std::optional<ApplePhotoImportFailureCategory> category);
  const std::optional<ApplePhotoImportFailureCategory>& selectedCategory() const { return selected_; }
  ApplePhotoFailureList* failureList() const { return list_; }
  QList<DSPillButton*> chips() const { return chips_; }
  DSPillButton* retryButton() const { return retry_; }

 signals:
  void retryFailed();
  void flushIndex();
  void rescanLibrary();
  void revealPath(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  ApplePhotoImportJournal journal_;
  bool canAct_ = false;
  std::optional<ApplePhotoImportFailureCategory> selected_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  QList<DSPillButton*> chips_;
  ApplePhotoFailureList* list_ = nullptr;
  DSPillButton* retry_ = nullptr;
};
