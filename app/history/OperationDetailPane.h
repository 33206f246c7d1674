#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class DSActivitySpinner;
class DSClampedLabel;
class DSPillButton;
class DSSymbolView;
class NativeOperationHistoryStore;
class PaintedRowList;
class QLabel;
class QStackedWidget;
struct OperationHistoryEntry;
struct OperationHistorySummary;

// The right half of the history sheet: the selected operation's title, summary, counters,
// capability note and undo button (a header as tall as its texts), and one row per file of its
// detail, each row as tall as its tags and error need.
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
  DSClampedLabel* titleLabel() const { return title_; }
  DSClampedLabel* summaryLabel() const { return summary_; }
  DSClampedLabel* limitationLabel() const { return limitation_; }
  QRectF revealRect(const QRectF& rowRect) const;
  // Whether the row's file was there when the detail was last read (checked off the UI thread
  // once per detail, so painting never touches the disk).
  bool canReveal(int row) const;
  // An entry row's height at a width: its tags take up to two lines, its error all it needs.
  static qreal entryHeight(const OperationHistoryEntry& entry, qreal width);

 private:
  void sync();
  void paintEntry(QPainter& painter, int row, const QRectF& rect);
  QCoro::Task<> checkFilesExist(QStringList paths);

  NativeOperationHistoryStore& store_;
  std::function<void(const OperationHistorySummary&)> askUndo_;
  std::function<void(const QString&)> reveal_;
  QStackedWidget* pages_;
  QWidget* header_;
  DSClampedLabel* title_;
  DSClampedLabel* summary_;
  QWidget* chips_;
  QWidget* note_;
  DSSymbolView* noteIcon_;
  DSClampedLabel* limitation_;
  DSPillButton* undo_;
  QStackedWidget* body_;
  DSActivitySpinner* spinner_;
  PaintedRowList* entries_;
  QStringList checkedPaths_;
  QSet<QString> presentFiles_;
  quint64 existenceCheck_ = 0;
};
