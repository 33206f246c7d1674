#pragma once

#include <QWidget>

// The summary above the duplicates table: how many exact groups, how much space a full
// cleanup frees, how many cross-format shots are kept out of it, and the promise that every
// cleanup only moves to the Trash. It reads the store's totals only, never the groups.
class DuplicatesSummaryCard : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicatesSummaryCard(QWidget* parent = nullptr);

  void setTotals(qint64 totalGroups, double reclaimableMB, qint64 protectedFormatCount);
  // "1.00 GB" from 1024 MB on, else "12.3 MB".
  static QString reclaimableText(double reclaimableMB);
  bool showsProtectedFormats() const { return protectedFormatCount_ >= 1; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 totalGroups_ = 0;
  double reclaimableMB_ = 0;
  qint64 protectedFormatCount_ = 0;
};
