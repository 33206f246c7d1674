#pragma once

#include "applephotos/ApplePhotoImportFailure.h"
#include "applephotos/ApplePhotoImportProgress.h"
#include "applephotos/ApplePhotoImportRunStatus.h"
#include "applephotos/ApplePhotoPendingIndexBatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The durable record of the latest import run: what it set out to write, what the library
// confirmed, what failed, what waits, which batch is being written, and which committed
// batches still have to reach the library index file.
struct ApplePhotoImportJournal {
  static constexpr qint64 kCurrentVersion = 2;

  qint64 version = kCurrentVersion;
  QString runID;
  QString label;
  QDateTime startedAt;
  QDateTime updatedAt;
  ApplePhotoImportRunStatus status = ApplePhotoImportRunStatus::Running;
  qint64 totalRequested = 0;
  qint64 processedCount = 0;
  QStringList succeededPaths;
  QStringList confirmedPhotoKitPaths;  // sorted
  std::vector<ApplePhotoPendingIndexBatch> pendingIndexBatches;
  std::optional<QString> inFlightBatchID;
  QStringList inFlightBatchPaths;
  std::vector<ApplePhotoImportFailure> failures;
  QStringList remainingPaths;
  std::optional<QString> indexSyncError;
  std::optional<QString> journalWriteError;

  bool operator==(const ApplePhotoImportJournal&) const = default;

  qint64 succeededCount() const { return succeededPaths.size(); }
  qint64 failedCount() const { return static_cast<qint64>(failures.size()); }
  qint64 pendingCount() const { return remainingPaths.size(); }
  qint64 pendingIndexAssetCount() const;
  bool hasPendingIndexSync() const { return !pendingIndexBatches.empty() || indexSyncError.has_value(); }
  bool hasUncertainInFlight() const { return !inFlightBatchPaths.isEmpty(); }
  // Categories with at least one failure, in the categories' order.
  std::vector<std::pair<ApplePhotoImportFailureCategory, qint64>> failureCountsByCategory() const;
  // One line for the report banner; counts grouped as the interface writes numbers.
  QString headline() const;
  // The snapshot a run hands its caller after a batch.
  ApplePhotoImportProgress progress() const;

  template <class Fields>
  void fields(Fields& f) {
    json::IsoSeconds started{&startedAt};
    json::IsoSeconds updated{&updatedAt};
    f.required("version", version);
    f.required("runID", runID);
    f.required("label", label);
    f.required("startedAt", started);
    f.required("updatedAt", updated);
    f.required("status", status);
    f.required("totalRequested", totalRequested);
    f.required("processedCount", processedCount);
    f.required("succeededPaths", succeededPaths);
    f.required("confirmedPhotoKitPaths", confirmedPhotoKitPaths);
    f.required("pendingIndexBatches", pendingIndexBatches);
    f.optional("inFlightBatchID", inFlightBatchID);
    f.required("inFlightBatchPaths", inFlightBatchPaths);
    f.required("failures", failures);
    f.required("remainingPaths", remainingPaths);
    f.optional("indexSyncError", indexSyncError);
    f.optional("journalWriteError", journalWriteError);
  }
};

// What reading the journal file gave: the journal, the reason it cannot be read, or nothing.
struct ApplePhotoImportJournalCorrupted {
  QString reason;
  bool operator==(const ApplePhotoImportJournalCorrupted&) const = default;
};
struct ApplePhotoImportJournalMissing {
  bool operator==(const ApplePhotoImportJournalMissing&) const = default;
};
using ApplePhotoImportJournalLoadResult =
    std::variant<ApplePhotoImportJournal, ApplePhotoImportJournalCorrupted, ApplePhotoImportJournalMissing>;
