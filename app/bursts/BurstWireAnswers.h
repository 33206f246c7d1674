#pragma once

#include "BurstFrameItem.h"

#include <QStringList>

#include <optional>
#include <vector>

// The service's answers that carry burst groups or Trash results, as the bursts store reads them.

// The burst list and the folder analysis.
// How far the service is with measuring the library's frames; absent once all are measured.
struct BurstMeasuringProgress {
  qint64 total = 0;
  qint64 measured = 0;
  template <class F>
  void fields(F& f) {
    f.required("total", total);
    f.required("measured", measured);
  }
};

struct BurstsAPIResponse {
  std::vector<std::vector<BurstFrameItem>> burstGroups;
  std::optional<QString> folderPath;
  std::optional<bool> indexUpdated;
  std::optional<BurstMeasuringProgress> measuring;
  template <class F>
  void fields(F& f) {
    f.required("burstGroups", burstGroups);
    f.optional("folderPath", folderPath);
    f.optional("indexUpdated", indexUpdated);
    f.optional("measuring", measuring);
  }
};

// A hand-off resolved for the bursts workspace.
struct BurstHandoffResolveResponse {
  qint64 acceptedCount = 0;
  QString excludedSummary;
  std::vector<std::vector<BurstFrameItem>> burstGroups;
  std::optional<qint64> dbRevision;
  template <class F>
  void fields(F& f) {
    f.required("acceptedCount", acceptedCount);
    f.required("excludedSummary", excludedSummary);
    f.required("burstGroups", burstGroups);
    f.optional("dbRevision", dbRevision);
  }
};

// One file that did not move (or come back), with the service's reason.
struct BurstFailedFile {
  std::optional<QString> error;
  template <class F>
  void fields(F& f) {
    f.optional("error", error);
  }
};

// A move to the Trash.
struct BurstTrashResponse {
  qint64 trashedCount = 0;
  std::optional<QStringList> trashedFiles;
  std::optional<std::vector<BurstFailedFile>> failedFiles;
  std::optional<QString> batchId;
  std::optional<qint64> restorableCount;
  template <class F>
  void fields(F& f) {
    f.required("trashedCount", trashedCount);
    f.optional("trashedFiles", trashedFiles);
    f.optional("failedFiles", failedFiles);
    f.optional("batchId", batchId);
    f.optional("restorableCount", restorableCount);
  }
};

// A restore of a Trash batch.
struct BurstRestoreResponse {
  qint64 restoredCount = 0;
  std::vector<BurstFailedFile> failedFiles;
  template <class F>
  void fields(F& f) {
    f.required("restoredCount", restoredCount);
    f.required("failedFiles", failedFiles);
  }
};
