#pragma once

#include "BackupFolderInfo.h"

#include <QStringList>

#include <optional>

// What merging the source folder into the target folder would copy and skip, and whether the
// source folder may go to the Trash afterwards.
struct FolderMergePlan {
  BackupFolderInfo target;
  BackupFolderInfo source;
  qint64 copyCount = 0;
  qint64 copyBytes = 0;
  qint64 skippedDuplicateFiles = 0;
  std::optional<qint64> skippedUnverifiedFiles;
  qint64 skippedBytes = 0;
  std::optional<bool> sameFolder;
  std::optional<bool> safeCopy;
  std::optional<bool> alreadyMerged;
  std::optional<qint64> sourceFileCount;
  std::optional<qint64> sourceUnmanagedCount;
  std::optional<QStringList> sourceUnmanagedExamples;
  bool sourceCanTrash = false;
  std::optional<QString> sourceTrashBlockReason;
  std::optional<QString> note;

  template <class F>
  void fields(F& f) {
    f.required("target", target);
    f.required("source", source);
    f.required("copyCount", copyCount);
    f.required("copyBytes", copyBytes);
    f.required("skippedDuplicateFiles", skippedDuplicateFiles);
    f.optional("skippedUnverifiedFiles", skippedUnverifiedFiles);
    f.required("skippedBytes", skippedBytes);
    f.optional("sameFolder", sameFolder);
    f.optional("safeCopy", safeCopy);
    f.optional("alreadyMerged", alreadyMerged);
    f.optional("sourceFileCount", sourceFileCount);
    f.optional("sourceUnmanagedCount", sourceUnmanagedCount);
    f.optional("sourceUnmanagedExamples", sourceUnmanagedExamples);
    f.required("sourceCanTrash", sourceCanTrash);
    f.optional("sourceTrashBlockReason", sourceTrashBlockReason);
    f.optional("note", note);
  }

  // "<target path>|<source path>".
  QString id() const { return target.path + QLatin1Char('|') + source.path; }
  QString copySizeText() const { return BackupFolderInfo::folderSizeText(copyBytes); }
  QString skippedSizeText() const { return BackupFolderInfo::folderSizeText(skippedBytes); }
};

// The state of a merge job: "starting" and "running" while it works, "done" or "error" at its end.
struct FolderMergeJobStatus {
  QString jobId;
  QString state;
  std::optional<QString> phase;
  std::optional<QString> message;
  std::optional<QString> targetFolder;
  std::optional<QString> sourceFolder;
  std::optional<bool> trashSourceAfter;
  std::optional<bool> sourceTrashed;
  std::optional<QString> sourceTrashError;
  std::optional<qint64> totalFiles;
  std::optional<qint64> copiedFiles;
  std::optional<qint64> skippedFiles;
  std::optional<qint64> failedFiles;
  std::optional<QString> error;

  template <class F>
  void fields(F& f) {
    f.required("jobId", jobId);
    f.required("state", state);
    f.optional("phase", phase);
    f.optional("message", message);
    f.optional("targetFolder", targetFolder);
    f.optional("sourceFolder", sourceFolder);
    f.optional("trashSourceAfter", trashSourceAfter);
    f.optional("sourceTrashed", sourceTrashed);
    f.optional("sourceTrashError", sourceTrashError);
    f.optional("totalFiles", totalFiles);
    f.optional("copiedFiles", copiedFiles);
    f.optional("skippedFiles", skippedFiles);
    f.optional("failedFiles", failedFiles);
    f.optional("error", error);
  }

  bool operator==(const FolderMergeJobStatus&) const = default;
};
