#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

// The records of the operation history endpoints, decoded strictly (core/Json.h).

// One recorded operation, a row of the history list. Every field is required.
struct OperationHistorySummary {
  QString opId;
  QString kind;
  QString title;
  QString summary;
  QString createdAt;
  QString finishedAt;
  QString status;
  qint64 total = 0;
  qint64 succeeded = 0;
  qint64 failed = 0;
  qint64 skipped = 0;
  qint64 undone = 0;
  qint64 conflictCount = 0;
  QString undoCapability;
  bool canUndo = false;
  QString limitation;
  QString error;

  QString id() const { return opId; }
  bool operator==(const OperationHistorySummary&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("opId", opId);
    f.required("kind", kind);
    f.required("title", title);
    f.required("summary", summary);
    f.required("createdAt", createdAt);
    f.required("finishedAt", finishedAt);
    f.required("status", status);
    f.required("total", total);
    f.required("succeeded", succeeded);
    f.required("failed", failed);
    f.required("skipped", skipped);
    f.required("undone", undone);
    f.required("conflictCount", conflictCount);
    f.required("undoCapability", undoCapability);
    f.required("canUndo", canUndo);
    f.required("limitation", limitation);
    f.required("error", error);
  }
};

struct OperationHistoryListResponse {
  std::vector<OperationHistorySummary> operations;
  qint64 total = 0;

  template <class F>
  void fields(F& f) {
    f.required("operations", operations);
    f.required("total", total);
  }
};

// What happened to one file of an operation.
struct OperationHistoryEntry {
  QString filePath;
  std::optional<QString> sourcePath;
  std::optional<QString> trashPath;
  QString status;
  QString writeMode;
  std::optional<QMap<QString, QString>> changedTags;  // tag names exactly as sent
  QString error;

  QString id() const { return filePath + QLatin1Char('|') + status + QLatin1Char('|') + writeMode; }
  bool operator==(const OperationHistoryEntry&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.optional("sourcePath", sourcePath);
    f.optional("trashPath", trashPath);
    f.required("status", status);
    f.required("writeMode", writeMode);
    f.optional("changedTags", changedTags);
    f.required("error", error);
  }
};

struct OperationHistoryDetailResponse {
  QString opId;
  QString kind;
  std::vector<OperationHistoryEntry> entries;

  bool operator==(const OperationHistoryDetailResponse&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("opId", opId);
    f.required("kind", kind);
    f.required("entries", entries);
  }
};

// A file whose restore was refused to protect a change made since.
struct OperationUndoConflict {
  QString path;
  QString reason;

  QString id() const { return path + QLatin1Char('|') + reason; }
  bool operator==(const OperationUndoConflict&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("reason", reason);
  }
};

// A file whose restore failed.
struct OperationUndoFailure {
  QString path;
  QString error;

  QString id() const { return path + QLatin1Char('|') + error; }
  bool operator==(const OperationUndoFailure&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("error", error);
  }
};

// The answer of an undo; every field optional.
struct OperationUndoResponse {
  std::optional<QString> opId;
  std::optional<bool> alreadyUndone;
  std::optional<qint64> restored;
  std::optional<qint64> failed;
  std::optional<qint64> conflictCount;
  std::optional<std::vector<OperationUndoConflict>> conflicts;
  std::optional<std::vector<OperationUndoFailure>> failures;
  std::optional<QString> message;

  template <class F>
  void fields(F& f) {
    f.optional("opId", opId);
    f.optional("alreadyUndone", alreadyUndone);
    f.optional("restored", restored);
    f.optional("failed", failed);
    f.optional("conflictCount", conflictCount);
    f.optional("conflicts", conflicts);
    f.optional("failures", failures);
    f.optional("message", message);
  }
};
