#pragma once

#include "applephotos/ApplePhotoPendingIndexBatch.h"
#include "applephotos/ApplePhotosManifest.h"
#include "applephotos/PhotoLibraryIndexerError.h"

#include "photolib/AuthorizationStatus.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

class SystemPhotoLibrary;

// The import engine's window onto the system photo library beside the journaled import:
// access, the full scan into the library index file, patches of that file after committed
// batches, and the keys of newly created assets. Remembers nothing between calls; what it
// knows lives in the index file.
class PhotoLibraryIndexer {
 public:
  // Receives the number of assets walked: every 500, then the total.
  using Progress = std::function<void(qint64)>;
  template <class T>
  using Result = std::variant<T, PhotoLibraryIndexerError>;

  // The result of importing plain files without journal.
  struct PlainImportResult {
    QStringList importedPaths;
    QStringList resourceKeys;
    QStringList failures;  // one line per file not imported
  };

  PhotoLibraryIndexer(SystemPhotoLibrary& library, QString indexFilePath);
  // The program's library and its index file in the program's data folder.
  static PhotoLibraryIndexer forProgram();

  SystemPhotoLibrary& library() const { return library_; }
  const QString& indexFilePath() const { return indexFilePath_; }

  // Asks the user when undecided (GUI thread); never fails.
  QCoro::Task<photolib::AuthorizationStatus> requestAuthorization();
  // Asks for access, then walks the whole library on a worker thread.
  QCoro::Task<Result<ApplePhotosManifest>> buildManifest(Progress progress);
  // The walk itself, blocking; refused without access (it never asks).
  Result<ApplePhotosManifest> scanManifest(const Progress& progress) const;

  // The rest block on the file or the library: call them off the GUI thread.
  std::optional<PhotoLibraryIndexerError> writeManifest(const ApplePhotosManifest& manifest) const;
  std::optional<PhotoLibraryIndexerError> appendImportedBatches(const std::vector<ApplePhotoPendingIndexBatch>& batches) const;
  // The keys as one batch of their own.
  std::optional<PhotoLibraryIndexerError> appendImportedKeys(const QStringList& keys, qint64 assetCount) const;
  QStringList resourceKeysForLocalIdentifiers(const QStringList& localIdentifiers) const;

  // Plain files as photos, no journal, no live photos: one change block, or one per file
  // when that fails.
  PlainImportResult importBatch(const QStringList& paths) const;
  std::variant<QStringList, QString> importTransaction(const QStringList& paths) const;

  // The file names as the index keys them: trimmed, lower case.
  static QString normalizedName(const QString& name);

 private:
  SystemPhotoLibrary& library_;
  QString indexFilePath_;
};
