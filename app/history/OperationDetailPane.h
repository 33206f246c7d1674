#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class DSActivitySpinner;
class DSPillButton;
class NativeOperationHistoryStore;
class PaintedRowList;
class QLabel;
class QStackedWidget;
struct OperationHistorySummary;

// The right half of the history sheet: the selected operation's title, summary, counters,
// capability note and undo button, and one row per file of its detail.
class OperationDetailPane : public QWidget {
  Q_OBJECT
 public:
  OperationDetailPane(NativeOperationHistoryStore& store, std::function<void(const OperationHistorySummary&)> askUndo,
                      std::function<void(const QString&)> reveal, QWidget* parent = nullptr);

  // Shown now: "placeholder", "loading", "entries" or "empty".
  QString bodyState() const;
  DSPillButton* undoButton() const { return undo_; }
  PaintedRowList* entryList() const { return entries_; }
  QWidget* header() const { return header_; }
  QRectF revealRect(const QRectF& rowRect) const;
  // Whether the row's file was there when the detail was last read (checked off the UI thread
  // once per detail, so painting never touches the disk).
  bool canReveal(int row) const;

 private:
  void sync();
  void paintHeader(QPainter& painter);
  void paintEntry(QPainter& painter, int row, const QRectF& rect);
  QCoro::Task<> checkFilesExist(QStringList paths);

  NativeOperationHistoryStore& store_;
  std::function<void(const OperationHistorySummary&)> askUndo_;
  std::function<void(const QString&)> reveal_;
  QStackedWidget* pages_;
  QWidget* header_;
  DSPillButton* undo_;
  QStackedWidget* body_;
  DSActivitySpinner* spinner_;
  PaintedRowList* entries_;
  QStringList checkedPaths_;
  QSet<QString> presentFiles_;
  quint64 existenceCheck_ = 0;
};
