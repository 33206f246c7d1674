#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The service's answer on a move to the Trash, shared by the workspaces that move files.
struct TrashActionResponse {
  // A file that was not moved, with the service's reason.
  struct FailedFile {
    std::optional<QString> error;
    template <class F>
    void fields(F& f) {
      f.optional("error", error);
    }
  };

  qint64 trashedCount = 0;
  std::optional<QStringList> trashedFiles;
  std::optional<std::vector<FailedFile>> failedFiles;
  std::optional<QString> batchId;  // names the batch a restore brings back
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

// The service's answer on restoring a Trash batch.
struct TrashRestoreResponse {
  std::optional<qint64> restoredCount;
  std::optional<std::vector<TrashActionResponse::FailedFile>> failedFiles;

  template <class F>
  void fields(F& f) {
    f.optional("restoredCount", restoredCount);
    f.optional("failedFiles", failedFiles);
  }
};
