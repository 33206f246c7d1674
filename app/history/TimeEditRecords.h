/*
 * Holds the data exchanged while editing capture times: one outgoing request body and the replies
 * to preview, start, status and undo. The body writes itself with encoded(). A reply instead hands
 * its keys and members to a visitor through fields(), where plain members go through required and
 * std::optional ones through optional. A member added to a reply needs its line in fields(), or
 * the visitor never sees it.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// The records of the capture-time editing endpoints, decoded strictly (core/Json.h).

// How the capture times change: all moved by one duration, or all set to one moment.
enum class TimeEditMode { offset, set };

namespace TimeEditModes {
// fromRawValue searches this list, so a mode left out of it could be written by rawValue but not
// read back.
inline constexpr std::array allCases{TimeEditMode::offset, TimeEditMode::set};
QString rawValue(TimeEditMode mode);
QString title(TimeEditMode mode);
// Exactly "offset" or "set".
std::optional<TimeEditMode> fromRawValue(const QString& raw);
}  // namespace TimeEditModes

// The body of a preview and of an apply, with its wire keys as they stand.
struct TimeEditRequestBody {
  QStringList paths;
  // encoded() copies this word as it stands; TimeEditModes::rawValue gives the two spellings.
  QString mode;
  qint64 days = 0;
  qint64 hours = 0;
  qint64 minutes = 0;
  qint64 seconds = 0;
  std::optional<QString> targetDatetime;  // "yyyy-MM-dd HH:mm:ss"; the key is left out without it
  bool allowNoExif = true;
  bool updateFileTime = true;

  QJsonObject encoded() const;
};

struct TimeEditSample {
  QString path;
  QString fileName;
  QString before;
  QString after;
  std::optional<QString> status;

  // Joined without a separator, and a missing status adds nothing: "a.jpg", "10:00" and "skipped"
  // give "a.jpg10:00skipped".
  QString id() const { return path + after + status.value_or(QString()); }
  // An unset status compares unequal to the word, so a sample without one counts as not skipped.
  bool isSkipped() const { return status == QStringLiteral("skipped"); }

  template <class F>
  void fields(F& f) {
    // Reply keys are spelled in camelCase here, unlike the snake_case that encoded() writes.
    f.required("path", path);
    f.required("fileName", fileName);
    f.required("before", before);
    f.required("after", after);
    f.optional("status", status);
  }
};

struct TimeEditSkippedItem {
  QString path;
  QString reason;

  // The path alone, so two entries for one path share an id.
  QString id() const { return path; }
  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("reason", reason);
  }
};

struct TimeEditPreviewResponse {
  qint64 total = 0;
  qint64 valid = 0;
  qint64 skipped = 0;
  // Optional, unlike skipped, so an unset count stays distinct from 0.
  std::optional<qint64> willSkip;
  std::vector<TimeEditSample> samples;
  std::optional<std::vector<TimeEditSkippedItem>> skippedItems;

  template <class F>
  void fields(F& f) {
    f.required("total", total);
    f.required("valid", valid);
    f.required("skipped", skipped);
    f.optional("willSkip", willSkip);
    f.required("samples", samples);
    f.optional("skippedItems", skippedItems);
  }
};

struct TimeEditStartResponse {
  QString jobId;
  QString status;
  qint64 total = 0;
  qint64 skipped = 0;

  template <class F>
  void fields(F& f) {
    f.required("jobId", jobId);
    f.required("status", status);
    f.required("total", total);
    f.required("skipped", skipped);
  }
};

// The status is kept as the raw word and interpreted only by isRunning() and isFinished(), so an
// unfamiliar word survives and matches neither.
struct TimeEditJobStatus {
  QString jobId;
  QString status;
  QString mode;
  qint64 total = 0;
  qint64 processed = 0;
  qint64 succeeded = 0;
  qint64 failed = 0;
  qint64 skipped = 0;
  qint64 percent = 0;
  QString error;
  QString finishedAt;
  bool canUndo = false;
  // Unset is a different state from an empty list; check for a value before iterating.
  std::optional<std::vector<TimeEditSample>> samples;

  // "queued", "reading", "applying".
  bool isRunning() const;
  // "done", "failed", "undo", "undone", "partial_undone", "undo_conflict", "undo_failed", "stopped".
  bool isFinished() const;

  template <class F>
  void fields(F& f) {
    f.required("jobId", jobId);
    f.required("status", status);
    f.required("mode", mode);
    f.required("total", total);
    f.required("processed", processed);
    f.required("succeeded", succeeded);
    f.required("failed", failed);
    f.required("skipped", skipped);
    f.required("percent", percent);
    f.required("error", error);
    f.required("finishedAt", finishedAt);
    f.required("canUndo", canUndo);
    f.optional("samples", samples);
  }
};

struct TimeEditConflict {
  QString path;
  QString reason;

  // The reason is part of the id, so one path with two different reasons gives two ids.
  QString id() const { return path + reason; }
  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("reason", reason);
  }
};

struct TimeEditFailure {
  QString path;
  QString error;

  QString id() const { return path + error; }
  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("error", error);
  }
};

struct TimeEditUndoResponse {
  QString jobId;
  qint64 restored = 0;
  qint64 failed = 0;
  std::optional<qint64> conflictCount;
  // Three states: unset, false and true. Testing the optional itself is true even when it holds
  // false, so read the value.
  std::optional<bool> alreadyUndone;
  std::optional<std::vector<TimeEditConflict>> conflicts;
  std::optional<std::vector<TimeEditFailure>> failures;
  std::optional<QString> message;

  template <class F>
  void fields(F& f) {
    f.required("jobId", jobId);
    f.required("restored", restored);
    f.required("failed", failed);
    f.optional("conflictCount", conflictCount);
    f.optional("alreadyUndone", alreadyUndone);
    f.optional("conflicts", conflicts);
    f.optional("failures", failures);
    f.optional("message", message);
  }
};
