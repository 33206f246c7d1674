#pragma once

#include "history/OperationHistoryRecords.h"
#include "history/OperationKindFilter.h"

#include <QObject>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The store behind the operation history sheet: the list of recorded operations for one kind
// filter, the selected operation and its per-file detail, and the safe undo of one operation.
// One store per presentation of the sheet.
class NativeOperationHistoryStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isLoadingDetail READ isLoadingDetail NOTIFY changed)
 public:
  static constexpr int kListLimit = 120;

  explicit NativeOperationHistoryStore(QUrl baseUrl, QObject* parent = nullptr);

  OperationKindFilter filter() const { return filter_; }
  // Setting the filter does nothing by itself; the sheet reloads on filterChanged.
  void setFilter(OperationKindFilter filter);
  const std::vector<OperationHistorySummary>& operations() const { return operations_; }
  const std::optional<QString>& selectedOpID() const { return selectedOpID_; }
  const std::optional<OperationHistoryDetailResponse>& detail() const { return detail_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingDetail() const { return isLoadingDetail_; }
  const std::optional<QString>& undoingOpID() const { return undoingOpID_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<QString>& undoNotice() const { return undoNotice_; }
  const std::vector<OperationUndoConflict>& lastConflicts() const { return lastConflicts_; }
  const std::vector<OperationUndoFailure>& lastFailures() const { return lastFailures_; }
  // The listed operation that is selected, if any.
  const OperationHistorySummary* selectedOperation() const;

  void clearErrorMessage();
  // A failure of the sheet's own, such as a file manager that could not be opened.
  void showError(const QString& message);
  // Dismissing the notice drops its conflict and failure items too.
  void dismissUndoNotice();

  // Loads the list for the current filter; an answer for a filter or load that has since been
  // replaced is dropped, so the chips and the list always agree.
  QCoro::Task<> loadOperations();
  QCoro::Task<> loadDetail(QString opId);
  QCoro::Task<> selectOperation(QString opId);
  QCoro::Task<> undo(OperationHistorySummary op);

  // The request addresses, for tests: the id always travels as one path segment.
  QUrl listUrl() const;
  QUrl detailUrl(const QString& opId) const;
  QUrl undoUrl(const QString& opId) const;

 signals:
  void changed();
  void filterChanged();

 private:
  QUrl baseUrl_;
  OperationKindFilter filter_ = OperationKindFilter::all;
  std::vector<OperationHistorySummary> operations_;
  std::optional<QString> selectedOpID_;
  std::optional<OperationHistoryDetailResponse> detail_;
  bool isLoading_ = false;
  bool isLoadingDetail_ = false;
  std::optional<QString> undoingOpID_;
  std::optional<QString> errorMessage_;
  std::optional<QString> undoNotice_;
  std::vector<OperationUndoConflict> lastConflicts_;
  std::vector<OperationUndoFailure> lastFailures_;
  quint64 listGeneration_ = 0;
  quint64 detailGeneration_ = 0;
};
