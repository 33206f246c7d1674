#pragma once

#include "applephotos/ApplePhotoImportJournal.h"

#include "design/DynamicColor.h"

#include <QWidget>

class ApplePhotoSymbolView;
class DSPillButton;
class QPushButton;
class ToneLabel;

// The last run summed up in a line or two, with what it calls for next: flush the index,
// rescan to settle uncertain writes, retry the failed files, open the report, or hide.
class ApplePhotoImportReportBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ApplePhotoImportReportBanner(QWidget* parent = nullptr);
  void setJournal(const ApplePhotoImportJournal& journal, bool canAct);

  // The icon and its tint for a run's status.
  static QString icon(ApplePhotoImportRunStatus status);
  static const DynamicColor& tint(ApplePhotoImportRunStatus status);
  // Categories (three at most), index error, journal error, uncertain writes; " ｜ " between.
  static QString detailsLine(const ApplePhotoImportJournal& journal);
  static bool offersDetails(const ApplePhotoImportJournal& journal);

  DSPillButton* flushButton() const { return flush_; }
  DSPillButton* rescanButton() const { return rescan_; }
  DSPillButton* retryButton() const { return retry_; }
  DSPillButton* detailsButton() const { return details_; }
  QPushButton* dismissButton() const { return dismiss_; }
  QString headlineText() const;
  QString detailsText() const;

 signals:
  void openDetails();
  void retryFailed();
  void flushIndex();
  void rescanLibrary();
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ApplePhotoSymbolView* icon_;
  ToneLabel* headline_;
  ToneLabel* details_line_;
  DSPillButton* flush_;
  DSPillButton* rescan_;
  DSPillButton* retry_;
  DSPillButton* details_;
  QPushButton* dismiss_;
  DynamicColor tint_ = DynamicColor::fixed(Qt::transparent);
};
