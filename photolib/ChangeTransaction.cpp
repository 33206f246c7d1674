#include "ChangeTransaction.h"

#include "FileCopy.h"
#include "FileLock.h"
#include "LibraryState.h"

#include "media/MediaProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <tuple>

namespace photolib {

namespace {

using orvane::MediaKind;
using orvane::MediaProbe;

// Probing and copying several files at once keeps the disk busy while one file is hashed.
template <class Fn>
void forEachInParallel(size_t count, Fn fn) {
  const size_t threads = std::min<size_t>({count, 4, std::max(1u, std::thread::hardware_concurrency())});
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::jthread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) fn(i);
    });
  }
}

std::optional<PlatformError> firstError(const std::vector<std::optional<PlatformError>>& errors) {
  for (const auto& error : errors) {
    if (error) return error;
  }
  return std::nullopt;
}

bool allowedShape(const std::vector<ResourceCreation>& resources) {
  std::vector<ResourceType> types;
  for (const auto& resource : resources) types.push_back(resource.type);
  using T = ResourceType;
  return types == std::vector{T::Photo} || types == std::vector{T::Video} ||
         types == std::vector{T::Photo, T::PairedVideo};
}

bool kindFits(ResourceType type, MediaKind kind) {
  if (type == ResourceType::Photo) return kind == MediaKind::Photo || kind == MediaKind::Raw;
  return kind == MediaKind::Video;
}

// A file name that stays one plain entry of its asset folder.
QString diskNameFor(const QString& originalFilename) {
  QString name = originalFilename;
  name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("resource");
  while (name.toUtf8().size() > 200) name.remove(0, 1);
  return name;
}

PlatformError databaseError(const DatabaseError& error) {
  switch (error.code()) {
    case 13:  // SQLITE_FULL
      return FileCopy::writeError(ENOSPC);
    case 3:   // SQLITE_PERM
    case 8:   // SQLITE_READONLY
    case 14:  // SQLITE_CANTOPEN
      return FileCopy::writeError(EACCES);
    case 10:  // SQLITE_IOERR
      return FileCopy::writeError(EIO);
    default:
      return PlatformError::photos(PlatformError::InternalError, QString::fromStdString(error.what()));
  }
}

[[noreturn]] void crash() {
  std::fflush(nullptr);
  ::_exit(FaultPlan::kCrashExitStatus);
}

}  // namespace

struct ChangeTransaction::Resource {
  ResourceType type = ResourceType::Photo;
  QString source;  // the file itself, links resolved
  QString originalFilename;
  QString diskName;
  MediaKind kind = MediaKind::None;
  orvane::MediaInfo info;
  qint64 size = 0;
  double modified = 0;
  QString staged;
  QString sha256;
};

struct ChangeTransaction::Creation {
  const AssetCreation* spec = nullptr;
  QString uuid;
  std::vector<Resource> resources;

  QString folder() const { return LibraryState::bucketOf(uuid) + QLatin1Char('/') + uuid; }
  QString localIdentifier() const { return uuid + QStringLiteral("/L0/001"); }
};

ChangeTransaction::ChangeTransaction(LibraryState& state, const ChangeSet& changes)
    : state_(state), changes_(changes), faults_(FaultPlan::current().value_or(FaultPlan{})) {
  QStringList names;
  for (const AssetCreation& creation : changes_.creations) {
    for (const ResourceCreation& resource : creation.resources) {
      names << (resource.originalFilename.isEmpty() ? QFileInfo(resource.filePath).fileName() : resource.originalFilename);
    }
  }
  if (!faults_.hitsBlock(names)) faults_ = FaultPlan{};
}

ChangeTransaction::~ChangeTransaction() = default;

Result<QStringList> ChangeTransaction::run() {
  if (auto error = checkAccess()) return *error;
  if (changes_.isEmpty()) return QStringList();
  if (auto error = prepare()) return *error;
  if (auto error = checkSpace()) return *error;
  if (auto error = stage()) {
    removeStaging();
    return *error;
  }
  return commit();
}

std::optional<PlatformError> ChangeTransaction::checkAccess() const {
  if (state_.options.owner) return std::nullopt;
  switch (state_.access.grant(state_.options.application).status) {
    case AuthorizationStatus::Authorized:
    case AuthorizationStatus::Limited:
      return std::nullopt;
    case AuthorizationStatus::Restricted:
      return PlatformError::photos(PlatformError::AccessRestricted);
    default:
      // Applications ask before they write; an undecided user has not said yes.
      return PlatformError::photos(PlatformError::AccessUserDenied);
  }
}

std::optional<PlatformError> ChangeTransaction::prepare() {
  creations_.resize(changes_.creations.size());
  std::vector<std::optional<PlatformError>> errors(creations_.size());
  forEachInParallel(creations_.size(), [&](size_t i) {
    const AssetCreation& spec = changes_.creations[i];
    Creation& creation = creations_[i];
    creation.spec = &spec;
    creation.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!allowedShape(spec.resources)) {
      errors[i] = PlatformError::photos(PlatformError::ChangeNotSupported,
                                        QStringLiteral("An asset is a photo, a video, or a photo with its paired video."));
      return;
    }
    QSet<QString> diskNames;
    for (const ResourceCreation& given : spec.resources) {
      Resource resource;
      resource.type = given.type;
      const QFileInfo file(given.filePath);
      resource.originalFilename = given.originalFilename.isEmpty() ? file.fileName() : given.originalFilename;
      resource.source = file.canonicalFilePath();
      if (given.filePath.isEmpty() || resource.source.isEmpty()) {
        errors[i] = FileCopy::readError(ENOENT, file.fileName());
        return;
      }
      if (!QFileInfo(resource.source).isFile()) {
        errors[i] = PlatformError::photos(PlatformError::InvalidResource);
        return;
      }
      if (::access(resource.source.toUtf8().constData(), R_OK) != 0) {
        errors[i] = FileCopy::readError(errno, file.fileName());
        return;
      }
      resource.kind = MediaProbe::kindOf(resource.originalFilename.toStdString());
      if (resource.kind == MediaKind::None) resource.kind = MediaProbe::kindOf(file.fileName().toStdString());
      if (!kindFits(resource.type, resource.kind)) {
        errors[i] = PlatformError::photos(PlatformError::InvalidResource);
        return;
      }
      const auto info = MediaProbe::probe(resource.source.toStdString(), resource.kind);
      if (!info) {
        errors[i] = FileCopy::readError(EACCES, file.fileName());
        return;
      }
      const bool sized = info->width && info->height;
      if (resource.kind == MediaKind::Video ? !sized && !info->durationSec : !sized) {
        errors[i] = PlatformError::photos(PlatformError::InvalidResource);
        return;
      }
      resource.info = *info;
      const QFileInfo kept(resource.source);
      resource.size = kept.size();
      resource.modified = kept.lastModified().toMSecsSinceEpoch() / 1000.0;
      resource.diskName = diskNameFor(resource.originalFilename);
      // The kept file is read by its extension later: it keeps one of its own kind.
      if (MediaProbe::kindOf(resource.diskName.toStdString()) != resource.kind) {
        resource.diskName += QLatin1Char('.') + QFileInfo(resource.source).suffix().toLower();
      }
      if (diskNames.contains(resource.diskName.toLower())) {
        resource.diskName = QStringLiteral("%1_%2").arg(creation.resources.size()).arg(resource.diskName);
      }
      diskNames.insert(resource.diskName.toLower());
      creation.resources.push_back(std::move(resource));
    }
  });
  return firstError(errors);
}

std::optional<PlatformError> ChangeTransaction::checkSpace() const {
  qint64 needed = 0;
  for (const Creation& creation : creations_) {
    for (const Resource& resource : creation.resources) needed += resource.size;
  }
  if (needed == 0) return std::nullopt;
  const QStorageInfo storage(state_.root);
  if (!storage.isValid()) return std::nullopt;
  const qint64 reserve = std::min(state_.options.spaceReserve, storage.bytesTotal() / 50);
  if (needed + reserve > storage.bytesAvailable()) return PlatformError::cocoa(PlatformError::FileWriteOutOfSpace);
  return std::nullopt;
}

std::optional<PlatformError> ChangeTransaction::stage() {
  if (creations_.empty()) return std::nullopt;
  {
    // Made and locked in one step under the staging area's lock, so a repair never takes a
    // folder for abandoned between the two. The folder's own lock is held until the block ends.
    if (!QDir().mkpath(state_.staging())) return FileCopy::writeError(EACCES);
    FileLock area(state_.stagingLockFile());
    if (!area.lock(state_.options.lockTimeout)) return FileCopy::writeError(area.errorNumber());
    stagingFolder_ = state_.staging() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkdir(stagingFolder_)) return FileCopy::writeError(EACCES);
    auto lock = std::make_shared<FileLock>(stagingFolder_, FileLock::Target::Folder);
    if (!lock->tryLock()) return FileCopy::writeError(lock->errorNumber());
    stagingLock_ = lock;
  }

  // The asset folders this block may make, known before any of them exists.
  QSaveFile targets(stagingFolder_ + QStringLiteral("/targets"));
  if (!targets.open(QIODevice::WriteOnly)) return FileCopy::writeError(EACCES);
  for (const Creation& creation : creations_) targets.write((creation.folder() + QLatin1Char('\n')).toUtf8());
  if (!targets.commit()) return FileCopy::writeError(ENOSPC);

  std::vector<std::optional<PlatformError>> errors(creations_.size());
  std::atomic<bool> failed{false};
  forEachInParallel(creations_.size(), [&](size_t i) {
    if (failed) return;
    Creation& creation = creations_[i];
    for (size_t k = 0; k < creation.resources.size(); ++k) {
      Resource& resource = creation.resources[k];
      if (faults_.failsName(resource.originalFilename)) {
        errors[i] = faults_.failError;
        failed = true;
        return;
      }
      resource.staged = QStringLiteral("%1/%2-%3").arg(stagingFolder_).arg(i).arg(k);
      auto copied = FileCopy::copy(resource.source, resource.staged, faults_.diskFull);
      if (!copied.ok()) {
        errors[i] = copied.error();
        failed = true;
        return;
      }
      resource.sha256 = copied.value().sha256;
      resource.size = copied.value().bytes;
    }
  });
  if (auto error = firstError(errors)) return error;
  FileCopy::syncFolder(stagingFolder_);
  return std::nullopt;
}

Result<QStringList> ChangeTransaction::commit() {
  FileLock writeLock(state_.writeLockFile());
  if (!writeLock.lock(state_.options.lockTimeout)) {
    removeStaging();
    return PlatformError::photos(PlatformError::InternalError,
                                 QStringLiteral("Another application kept the library locked."));
  }
  if (faults_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults_.delayMs));
  std::lock_guard guard(state_.writeMutex);
  LibraryDatabase& db = *state_.writer;
  const Visibility visibility = state_.visibility();
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  QStringList identifiers;
  QStringList madeFolders;
  bool inTransaction = false;
  const auto undo = [&] {
    if (inTransaction) {
      try {
        db.exec("ROLLBACK");
      } catch (const DatabaseError&) {
        // SQLite has rolled back by itself (a full disk, an I/O error).
      }
    }
    for (const QString& folder : madeFolders) QDir(folder).removeRecursively();
    removeStaging();
  };
  try {
    db.exec("BEGIN IMMEDIATE");
    inTransaction = true;
    SqlQuery insertAsset = db.query(
        "INSERT INTO asset (local_id, media_type, media_subtypes, pixel_width, pixel_height, duration, creation_date, "
        "latitude, longitude, is_favorite, added_date, creator_client) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqlQuery insertResource = db.query(
        "INSERT INTO resource (asset_seq, ordinal, type, original_filename, pixel_width, pixel_height, uti, byte_size, "
        "sha256, rel_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Creation& creation : creations_) {
      const AssetCreation& spec = *creation.spec;
      const Resource& primary = creation.resources.front();
      const bool video = primary.type == ResourceType::Video;
      const bool live = creation.resources.size() == 2;
      // The probe's size is the upright picture's, as the asset is shown.
      const qint64 width = primary.info.width.value_or(0);
      const qint64 height = primary.info.height.value_or(0);
      quint32 subtypes = spec.mediaSubtypes;
      if (live) subtypes |= MediaSubtype::Live;
      if (!video && primary.info.isPanoramic) subtypes |= MediaSubtype::Panorama;

      std::optional<double> created;
      if (spec.creationDate && spec.creationDate->isValid()) created = spec.creationDate->toMSecsSinceEpoch() / 1000.0;
      for (const Resource& resource : creation.resources) {
        if (created || !resource.info.captureTime) continue;
        // Capture times are the camera's wall clock, read in this machine's zone.
        const QDateTime local =
            QDateTime::fromString(QString::fromStdString(*resource.info.captureTime), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (local.isValid()) created = local.toMSecsSinceEpoch() / 1000.0;
      }
      if (!created) created = primary.modified;
      std::optional<Coordinate> location = spec.location;
      for (const Resource& resource : creation.resources) {
        if (!location && resource.info.latitude && resource.info.longitude) {
          location = Coordinate{*resource.info.latitude, *resource.info.longitude};
        }
      }

      insertAsset.reset();
      insertAsset.bind(1, creation.localIdentifier())
          .bind(2, static_cast<qint64>(video ? MediaType::Video : MediaType::Image))
          .bind(3, static_cast<qint64>(subtypes))
          .bind(4, width)
          .bind(5, height)
          .bind(6, video ? primary.info.durationSec.value_or(0) : 0.0)
          .bind(7, created)
          .bind(8, location ? std::optional(location->latitude) : std::nullopt)
          .bind(9, location ? std::optional(location->longitude) : std::nullopt)
          .bind(10, static_cast<qint64>(spec.isFavorite))
          .bind(11, now)
          .bind(12, state_.options.application)
          .exec();
      const qint64 seq = db.lastInsertId();
      for (size_t k = 0; k < creation.resources.size(); ++k) {
        const Resource& resource = creation.resources[k];
        // A resource keeps the size its file stores, before the orientation turns it.
        qint64 storedWidth = resource.info.width.value_or(0);
        qint64 storedHeight = resource.info.height.value_or(0);
        if (resource.type != ResourceType::Video) {
          std::tie(storedWidth, storedHeight) = orvane::storedSize(storedWidth, storedHeight, resource.info.orientation);
        }
        insertResource.reset();
        insertResource.bind(1, seq)
            .bind(2, static_cast<qint64>(k))
            .bind(3, static_cast<qint64>(resource.type))
            .bind(4, resource.originalFilename)
            .bind(5, storedWidth)
            .bind(6, storedHeight)
            .bind(7, uniformTypeFor(resource.originalFilename))
            .bind(8, resource.size)
            .bind(9, resource.sha256)
            .bind(10, QStringLiteral("originals/%1/%2").arg(creation.folder(), resource.diskName))
            .exec();
      }
      identifiers << creation.localIdentifier();
    }

    const auto visible = [&](const QString& id) {
      auto row = state_.findAsset(db, id, visibility);
      if (!row) throw PlatformError::photos(PlatformError::IdentifierNotFound);
      return row->seq;
    };
    for (const auto& [id, location] : changes_.locationChanges) {
      db.query("UPDATE asset SET latitude = ?, longitude = ? WHERE seq = ?")
          .bind(1, location ? std::optional(location->latitude) : std::nullopt)
          .bind(2, location ? std::optional(location->longitude) : std::nullopt)
          .bind(3, visible(id))
          .exec();
    }
    for (const auto& [id, favorite] : changes_.favoriteChanges) {
      db.query("UPDATE asset SET is_favorite = ? WHERE seq = ?").bind(1, qint64(favorite)).bind(2, visible(id)).exec();
    }
    for (const QString& id : changes_.deletions) {
      db.query("UPDATE asset SET trashed_date = ? WHERE seq = ?").bind(1, now).bind(2, visible(id)).exec();
    }

    // The copies move into place before the commit, so a committed asset always has its files.
    QSet<QString> buckets;
    bool madeBucket = false;
    for (const Creation& creation : creations_) {
      const QString bucket = state_.originals() + QLatin1Char('/') + LibraryState::bucketOf(creation.uuid);
      if (!QFileInfo::exists(bucket)) {
        if (!QDir().mkpath(bucket)) throw FileCopy::writeError(EACCES);
        madeBucket = true;
      }
      buckets.insert(bucket);
      const QString folder = state_.originals() + QLatin1Char('/') + creation.folder();
      if (!QDir().mkdir(folder)) throw FileCopy::writeError(EEXIST);
      madeFolders << folder;
      for (const Resource& resource : creation.resources) {
        const QString target = folder + QLatin1Char('/') + resource.diskName;
        if (::rename(resource.staged.toUtf8().constData(), target.toUtf8().constData()) != 0) {
          throw FileCopy::writeError(errno);
        }
      }
      if (!FileCopy::syncFolder(folder)) throw FileCopy::writeError(EIO);
    }
    for (const QString& bucket : buckets) {
      if (!FileCopy::syncFolder(bucket)) throw FileCopy::writeError(EIO);
    }
    if (madeBucket && !FileCopy::syncFolder(state_.originals())) throw FileCopy::writeError(EIO);

    if (faults_.crashBeforeCommit) crash();
    db.exec("COMMIT");
    inTransaction = false;
  } catch (const DatabaseError& error) {
    undo();
    return databaseError(error);
  } catch (const PlatformError& error) {
    undo();
    return error;
  }
  if (faults_.crashAfterCommit) crash();
  writeLock.unlock();
  removeStaging();
  return identifiers;
}

void ChangeTransaction::removeStaging() {
  if (stagingFolder_.isEmpty()) return;
  QDir(stagingFolder_).removeRecursively();
  stagingLock_.reset();
  stagingFolder_.clear();
}

}  // namespace photolib
