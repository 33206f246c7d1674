#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the core service says about a memory-card ingest (api/ingest/*): the cards mounted
// now, the plan, and the job's status with its counters, failures and after-ingest lists.

struct DetectedCameraCard {
  QString name;
  QString mountPath;  // identity
  std::optional<QString> volumeUuid;
  std::optional<QString> bus;
  std::optional<bool> removable;
  std::optional<bool> hasDcim;
  std::optional<bool> isCameraCard;
  std::optional<qint64> mediaCountHint;
  std::optional<qint64> freeBytes;
  std::optional<qint64> totalBytes;

  template <class F>
  void fields(F& f) {
    f.required("name", name);
    f.required("mountPath", mountPath);
    f.optional("volumeUuid", volumeUuid);
    f.optional("bus", bus);
    f.optional("removable", removable);
    f.optional("hasDcim", hasDcim);
    f.optional("isCameraCard", isCameraCard);
    f.optional("mediaCountHint", mediaCountHint);
    f.optional("freeBytes", freeBytes);
    f.optional("totalBytes", totalBytes);
  }
  bool operator==(const DetectedCameraCard&) const = default;
};

struct CardIngestPlanDTO {
  QString sourcePath;
  QString primaryTarget;
  QString backupTarget;
  QString templateWord;
  qint64 totalFiles = 0;
  qint64 dateFallbackCount = 0;
  qint64 primaryNeedBytes = 0;
  qint64 primaryFreeBytes = 0;
  bool primarySpaceOk = false;
  qint64 primarySkipCount = 0;
  qint64 conflictRenameCount = 0;
  bool backupConfigured = false;
  bool backupAvailable = false;
  bool backupOffline = false;
  QString backupReason;
  qint64 backupNeedBytes = 0;
  qint64 backupFreeBytes = 0;
  bool backupSpaceOk = false;
  qint64 backupSkipCount = 0;

  template <class F>
  void fields(F& f) {
    f.required("sourcePath", sourcePath);
    f.required("primaryTarget", primaryTarget);
    f.required("backupTarget", backupTarget);
    f.required("template", templateWord);
    f.required("totalFiles", totalFiles);
    f.required("dateFallbackCount", dateFallbackCount);
    f.required("primaryNeedBytes", primaryNeedBytes);
    f.required("primaryFreeBytes", primaryFreeBytes);
    f.required("primarySpaceOk", primarySpaceOk);
    f.required("primarySkipCount", primarySkipCount);
    f.required("conflictRenameCount", conflictRenameCount);
    f.required("backupConfigured", backupConfigured);
    f.required("backupAvailable", backupAvailable);
    f.required("backupOffline", backupOffline);
    f.required("backupReason", backupReason);
    f.required("backupNeedBytes", backupNeedBytes);
    f.required("backupFreeBytes", backupFreeBytes);
    f.required("backupSpaceOk", backupSpaceOk);
    f.required("backupSkipCount", backupSkipCount);
  }
  bool operator==(const CardIngestPlanDTO&) const = default;
};

struct CardIngestSummaryDTO {
  std::optional<qint64> total;
  std::optional<qint64> primaryCopied;
  std::optional<qint64> primarySkipped;
  std::optional<qint64> primaryFailed;
  std::optional<qint64> primaryPending;
  std::optional<bool> backupConfigured;
  std::optional<qint64> backupCopied;
  std::optional<qint64> backupSkipped;
  std::optional<qint64> backupFailed;
  std::optional<qint64> backupOffline;
  std::optional<qint64> backupPending;
  std::optional<bool> backupFullyCompleted;
  std::optional<qint64> processed;

  template <class F>
  void fields(F& f) {
    f.optional("total", total);
    f.optional("primaryCopied", primaryCopied);
    f.optional("primarySkipped", primarySkipped);
    f.optional("primaryFailed", primaryFailed);
    f.optional("primaryPending", primaryPending);
    f.optional("backupConfigured", backupConfigured);
    f.optional("backupCopied", backupCopied);
    f.optional("backupSkipped", backupSkipped);
    f.optional("backupFailed", backupFailed);
    f.optional("backupOffline", backupOffline);
    f.optional("backupPending", backupPending);
    f.optional("backupFullyCompleted", backupFullyCompleted);
    f.optional("processed", processed);
  }
  bool operator==(const CardIngestSummaryDTO&) const = default;
};

struct CardIngestFailureItemDTO {
  QString fileName;
  QString primaryStatus;
  QString primaryError;
  QString backupStatus;
  QString backupError;

  // Two failures of one file with the same outcomes are one row, whatever their texts.
  QString id() const { return fileName + QLatin1Char('|') + primaryStatus + QLatin1Char('|') + backupStatus; }
  template <class F>
  void fields(F& f) {
    f.required("fileName", fileName);
    f.required("primaryStatus", primaryStatus);
    f.required("primaryError", primaryError);
    f.required("backupStatus", backupStatus);
    f.required("backupError", backupError);
  }
  bool operator==(const CardIngestFailureItemDTO&) const = default;
};

struct CardIngestPostSummaryDTO {
  std::optional<qint64> indexedCount;
  std::optional<QStringList> committedPaths;
  std::optional<qint64> burstGroupsCount;
  std::optional<QStringList> burstPaths;
  std::optional<qint64> missingGpsCount;
  std::optional<QStringList> missingGpsPaths;

  template <class F>
  void fields(F& f) {
    f.optional("indexedCount", indexedCount);
    f.optional("committedPaths", committedPaths);
    f.optional("burstGroupsCount", burstGroupsCount);
    f.optional("burstPaths", burstPaths);
    f.optional("missingGpsCount", missingGpsCount);
    f.optional("missingGpsPaths", missingGpsPaths);
  }
  bool operator==(const CardIngestPostSummaryDTO&) const = default;
};

struct CardIngestStatusDTO {
  bool idle = true;
  QString jobId;
  QString status;  // "running" while the job runs; any other word ends it
  // What the service says of the job: its progress, and how it ended and why (a refusal
  // before copying, a stop, a run a killed service left behind).
  std::optional<QString> message;
  std::optional<QString> sourcePath;
  std::optional<QString> primaryTarget;
  std::optional<QString> backupTarget;
  std::optional<CardIngestSummaryDTO> summary;
  std::optional<qint64> dateFallbackCount;
  std::optional<qint64> conflictRenameCount;
  std::optional<CardIngestPostSummaryDTO> postIngest;
  std::optional<std::vector<CardIngestFailureItemDTO>> failures;
  std::optional<QString> updatedAt;

  bool isRunning() const { return status == QLatin1String("running"); }
  template <class F>
  void fields(F& f) {
    f.required("idle", idle);
    f.required("jobId", jobId);
    f.required("status", status);
    f.optional("message", message);
    f.optional("sourcePath", sourcePath);
    f.optional("primaryTarget", primaryTarget);
    f.optional("backupTarget", backupTarget);
    f.optional("summary", summary);
    f.optional("dateFallbackCount", dateFallbackCount);
    f.optional("conflictRenameCount", conflictRenameCount);
    f.optional("postIngest", postIngest);
    f.optional("failures", failures);
    f.optional("updatedAt", updatedAt);
  }
  bool operator==(const CardIngestStatusDTO&) const = default;
};

struct CardIngestCardsResponse {
  std::vector<DetectedCameraCard> cards;
  std::optional<CardIngestStatusDTO> status;

  template <class F>
  void fields(F& f) {
    f.required("cards", cards);
    f.optional("status", status);
  }
};

// The body of plan and start.
struct CardIngestRequestBody {
  QString sourcePath;
  QString primaryTarget;
  QString backupTarget;  // empty: no backup
  QString templateWord;
  bool allowOfflineBackupDegrade = false;

  template <class F>
  void fields(F& f) {
    f.required("sourcePath", sourcePath);
    f.required("primaryTarget", primaryTarget);
    f.required("backupTarget", backupTarget);
    f.required("template", templateWord);
    f.required("allowOfflineBackupDegrade", allowOfflineBackupDegrade);
  }
};
