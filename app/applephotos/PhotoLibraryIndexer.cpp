/*
 * Turns the photo library's assets into a list of lookup keys kept in one index file, and keeps
 * that file in step with imports. A full scan builds a manifest in memory only; a separate write
 * puts it on disk, and later patches need that file to exist. Plain imports hand back the keys of
 * the new assets but leave the index alone, so the caller has to append them. Scans and imports
 * both derive keys with the same name normalizer, which lets their entries match.
 */
#include "PhotoLibraryIndexer.h"

#include "applephotos/ApplePhotosManifestPatcher.h"
#include "core/DurableFile.h"
#include "applephotos/MediaPhotoKitSupport.h"

#include "core/Paths.h"
#include "photolibrary/SystemPhotoLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using photolib::AuthorizationStatus;

PhotoLibraryIndexer::PhotoLibraryIndexer(SystemPhotoLibrary& library, QString indexFilePath)
    : library_(library), indexFilePath_(std::move(indexFilePath)) {}

PhotoLibraryIndexer PhotoLibraryIndexer::forProgram() {
  return PhotoLibraryIndexer(SystemPhotoLibrary::shared(), Paths::dataDir() + QLatin1Char('/') + ApplePhotosManifest::kFileName);
}

QString PhotoLibraryIndexer::normalizedName(const QString& name) { return MediaPhotoKitSupport::trimmedLowercase(name); }

QCoro::Task<AuthorizationStatus> PhotoLibraryIndexer::requestAuthorization() {
  const AuthorizationStatus status = co_await library_.requestAuthorization();
  co_return status;
}

QCoro::Task<PhotoLibraryIndexer::Result<ApplePhotosManifest>> PhotoLibraryIndexer::buildManifest(Progress progress) {
  const AuthorizationStatus status = co_await library_.requestAuthorization();
  if (!photolib::isGranted(status)) co_return PhotoLibraryIndexerError::accessDenied();
  // The worker thread reads the library through this pointer, so the indexer must stay alive until
  // the returned task has finished.
  const PhotoLibraryIndexer* self = this;
  QFuture<Result<ApplePhotosManifest>> walking = QtConcurrent::run([self, progress] { return self->scanManifest(progress); });
  Result<ApplePhotosManifest> result = co_await walking;
  co_return result;
}

PhotoLibraryIndexer::Result<ApplePhotosManifest> PhotoLibraryIndexer::scanManifest(const Progress& progress) const {
  // Checked again here because this method can be called directly, without the request in
  // buildManifest.
  if (!photolib::isGranted(library_.authorizationStatus())) return PhotoLibraryIndexerError::accessDenied();
  const std::vector<photolib::Asset> assets = MediaPhotoKitSupport::fetchAllMediaAssets(library_);
  QStringList identifiers;
  identifiers.reserve(static_cast<qsizetype>(assets.size()));
  for (const photolib::Asset& asset : assets) identifiers << asset.localIdentifier;
  // Read in one pass: a lookup per asset is most of a scan's time.
  const std::vector<std::vector<photolib::AssetResource>> resources = library_.resources(identifiers);
  ApplePhotosManifest manifest;
  manifest.version = 1;
  // Two keys per asset is only a capacity estimate; an asset may add more or fewer.
  manifest.keys.reserve(static_cast<qsizetype>(assets.size() * 2));
  qint64 reported = 0;
  for (size_t i = 0; i < assets.size(); ++i) {
    // Pairs by position: resources[i] must belong to assets[i], so the identifiers have to keep
    // the order of the assets.
    manifest.keys << MediaPhotoKitSupport::mediaAssetKeys(assets[i], resources[i], normalizedName);
    const auto position = static_cast<qint64>(i);
    // With 1,200 assets this reports 500 and 1,000, and the call after the loop reports 1,200. A
    // library of 500 or fewer gets only that last call, even when it is empty.
    if (progress && position - reported >= 500) {
      progress(position);
      reported = position;
    }
  }
  if (progress) progress(static_cast<qint64>(assets.size()));
  manifest.assetCount = static_cast<qint64>(assets.size());
  manifest.generatedAt = ApplePhotosManifest::timestamp(QDateTime::currentDateTimeUtc());
  return manifest;
}

std::optional<PhotoLibraryIndexerError> PhotoLibraryIndexer::writeManifest(const ApplePhotosManifest& manifest) const {
  const QString prefix = QStringLiteral("写入系统相册索引失败：");
  const QString folder = QFileInfo(indexFilePath_).absolutePath();
  if (!QDir().mkpath(folder)) return PhotoLibraryIndexerError::indexWriteFailed(prefix + QStringLiteral("无法创建文件夹 ") + folder);
  if (auto error = DurableFile::replace(indexFilePath_, manifest.encode())) {
    return PhotoLibraryIndexerError::indexWriteFailed(prefix + *error);
  }
  return std::nullopt;
}

std::optional<PhotoLibraryIndexerError> PhotoLibraryIndexer::appendImportedBatches(
    const std::vector<ApplePhotoPendingIndexBatch>& batches) const {
  // Nothing to add counts as success, even when no index file exists yet.
  if (batches.empty()) return std::nullopt;
  // A patch needs a full scan as its base. An index started from imported keys alone would lack
  // the rest of the library.
  if (!QFileInfo::exists(indexFilePath_)) {
    return PhotoLibraryIndexerError::indexWriteFailed(QStringLiteral("系统相册索引不存在，请先扫描一次"));
  }
  const QString prefix = QStringLiteral("更新系统相册索引失败：");
  QFile file(indexFilePath_);
  if (!file.open(QIODevice::ReadOnly)) return PhotoLibraryIndexerError::indexWriteFailed(prefix + file.errorString());
  QString error;
  // An index that can't be decoded ends the call before any write, so the file on disk stays as it
  // was.
  const auto manifest = ApplePhotosManifest::decode(file.readAll(), &error);
  file.close();
  if (!manifest) return PhotoLibraryIndexerError::indexWriteFailed(prefix + error);
  const auto patched =
      ApplePhotosManifestPatcher::apply(batches, *manifest, ApplePhotosManifest::timestamp(QDateTime::currentDateTimeUtc()));
  // When the patcher counts no batch as new, the call succeeds without rewriting the file.
  if (patched.newlyAppliedBatchCount == 0) return std::nullopt;
  if (auto failed = DurableFile::replace(indexFilePath_, patched.updated.encode())) {
    return PhotoLibraryIndexerError::indexWriteFailed(prefix + *failed);
  }
  return std::nullopt;
}

std::optional<PhotoLibraryIndexerError> PhotoLibraryIndexer::appendImportedKeys(const QStringList& keys,
                                                                                qint64 assetCount) const {
  // The id is fresh on each call, so passing the same keys twice gives the patcher two different
  // batches.
  const QString id = QStringLiteral("legacy-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  return appendImportedBatches({ApplePhotoPendingIndexBatch{id, assetCount, keys, {}}});
}

QStringList PhotoLibraryIndexer::resourceKeysForLocalIdentifiers(const QStringList& localIdentifiers) const {
  QStringList keys;
  if (localIdentifiers.isEmpty()) return keys;
  for (const photolib::Asset& asset : library_.fetchAssets(localIdentifiers)) {
    keys << MediaPhotoKitSupport::mediaAssetKeys(library_, asset, normalizedName);
  }
  return keys;
}

// Puts one creation per path into a single change set and blocks until it is done. The result
// holds the new assets' local identifiers on success, or the error description as a plain string.
std::variant<QStringList, QString> PhotoLibraryIndexer::importTransaction(const QStringList& paths) const {
  photolib::ChangeSet changes;
  for (const QString& path : paths) {
    photolib::AssetCreation creation;
    creation.resources = {{photolib::ResourceType::Photo, path, QFileInfo(path).fileName()}};
    changes.creations.push_back(std::move(creation));
  }
  auto created = library_.performChangesAndWait(changes);
  if (!created.ok()) return created.error().description;
  return created.value();
}

// Missing files are reported first and kept out of the change set. With three paths, one of them
// missing, the other two are tried together; if that fails, each is tried alone, so one bad file
// doesn't hold back the other.
PhotoLibraryIndexer::PlainImportResult PhotoLibraryIndexer::importBatch(const QStringList& paths) const {
  PlainImportResult result;
  QStringList present;
  for (const QString& path : paths) {
    if (QFileInfo::exists(path)) {
      present << path;
    } else {
      result.failures << QFileInfo(path).fileName() + QStringLiteral("：文件不存在或硬盘未连接");
    }
  }
  if (present.isEmpty()) return result;
  QStringList identifiers;
  auto whole = importTransaction(present);
  if (const auto* ids = std::get_if<QStringList>(&whole)) {
    identifiers = *ids;
    result.importedPaths = present;
  } else {
    // The error of the joint attempt is dropped, as each single attempt gives its own reason.
    // Retrying relies on a failed change set having created nothing; otherwise photos would be
    // added twice.
    for (const QString& path : present) {
      auto single = importTransaction({path});
      if (const auto* ids = std::get_if<QStringList>(&single)) {
        identifiers << *ids;
        result.importedPaths << path;
      } else {
        result.failures << QFileInfo(path).fileName() + QStringLiteral("：") + std::get<QString>(single);
      }
    }
  }
  // Keys are read back from the created assets, not built from the paths. With no identifiers the
  // list is empty and the library isn't queried.
  result.resourceKeys = resourceKeysForLocalIdentifiers(identifiers);
  return result;
}
