#pragma once

#include "history/OperationHistoryRecords.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class DSActivitySpinner;
class DSPillButton;
class HistoryBanner;
class HistoryFilterChips;
class NativeOperationHistoryStore;
class OperationDetailPane;
class PaintedRowList;
class QStackedWidget;

// The operation history sheet: a header, the error and undo banners, the filterable list of
// recorded operations on the left and the selected one's detail on the right. Every undo,
// from a row or the detail pane, passes one confirmation. Each sheet owns a new store.
class NativeOperationHistorySheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{900, 610};
  // A row whose summary takes one line.
  static constexpr qreal kRowHeight = 83;

  // `dismiss` closes the sheet ("完成"); `reveal` shows a file, in the file manager unless a
  // test sets it.
  NativeOperationHistorySheet(const QUrl& baseUrl, std::function<void()> dismiss,
                              std::function<void(const QString&)> reveal = {}, QWidget* parent = nullptr);

  NativeOperationHistoryStore& store() const { return *store_; }
  // Shown in the left pane: "loading", "empty" or "list".
  QString listState() const;
  PaintedRowList* operationList() const { return list_; }
  HistoryFilterChips* filterChips() const { return chips_; }
  HistoryBanner* errorBanner() const { return error_; }
  HistoryBanner* noticeBanner() const { return notice_; }
  OperationDetailPane* detailPane() const { return detail_; }
  DSPillButton* refreshButton() const { return refresh_; }
  DSPillButton* doneButton() const { return done_; }
  // The open undo confirmation, if any, and the operation it asks about.
  QMessageBox* confirmation() const { return confirmation_; }
  const std::optional<OperationHistorySummary>& confirmUndoOp() const { return confirmUndoOp_; }
  // The undo capsule of a row, in row coordinates.
  static QRectF undoRect(const QSizeF& row);
  // A row's height at a width: its summary takes one or two lines.
  static qreal rowHeight(const OperationHistorySummary& op, qreal width);
  // The summary as a row shows it at a width.
  static QStringList summaryLines(const OperationHistorySummary& op, qreal width);
  // The leading spoke of the undo spinner: it turns while an undo runs.
  bool undoSpinnerTurns() const;

  // Opens the confirmation for this operation (the rows' and the pane's undo buttons).
  void askUndo(const OperationHistorySummary& op);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void paintRow(QPainter& painter, int row, const QRectF& rect, bool hovered);

  NativeOperationHistoryStore* store_;
  std::function<void()> dismiss_;
  DSPillButton* refresh_;
  DSPillButton* done_;
  HistoryBanner* error_;
  HistoryBanner* notice_;
  HistoryFilterChips* chips_;
  QStackedWidget* left_;
  PaintedRowList* list_;
  OperationDetailPane* detail_;
  QPointer<QMessageBox> confirmation_;
  std::optional<OperationHistorySummary> confirmUndoOp_;
  QVariantAnimation spin_;
  bool listFocused_ = false;
};
