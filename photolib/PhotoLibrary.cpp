/*
 * Opens a library folder and answers the public calls on it through two database connections.
 * Fetches work out a Visibility from the access store, query the reader under readMutex and drop
 * the rows the caller may not see. Changes go through the writer: change blocks are handed to
 * ChangeTransaction, while recoverDeleted() runs its own transaction under the write lock file and
 * writeMutex. In the reading methods a DatabaseError becomes an error result, a report entry, or a
 * logged or silent empty or partial answer, so an empty answer does not prove that nothing is
 * there.
 */
#include "PhotoLibrary.h"

#include "AssetImages.h"
#include "ChangeTransaction.h"
#include "FileCopy.h"
#include "FileLock.h"
#include "LibraryLocation.h"
#include "LibraryMaintenance.h"
#include "LibraryState.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>

namespace photolib {

namespace {

// Also serves calls made after opening. A full disk gets the same error as a failed file write, so
// callers can treat both alike; the rest keep SQLite's message as detail.
PlatformError openError(const DatabaseError& error) {
  if (error.code() == 13) return FileCopy::writeError(ENOSPC);  // SQLITE_FULL
  return PlatformError::photos(PlatformError::InternalError, QString::fromStdString(error.what()));
}

}  // namespace

bool VerifyReport::isClean() const {
  return missingFiles.isEmpty() && damagedFiles.isEmpty() && orphanFiles.isEmpty() && leftovers.isEmpty() &&
         databaseProblems.isEmpty();
}

PhotoLibrary::Options PhotoLibrary::defaultOptions() {
  Options options;
  options.path = LibraryLocation::libraryPath();
  options.accessFile = LibraryLocation::accessFile();
  return options;
}

Result<std::unique_ptr<PhotoLibrary>> PhotoLibrary::open(const Options& options, OpenMode mode) {
  const QString root = QDir::cleanPath(QFileInfo(options.path).absoluteFilePath());
  auto state = std::make_unique<LibraryState>(options, root);
  // Taken before the folders and the database are created, since afterwards it could no longer
  // tell a new library from an old one. ExistingOnly returns below before anything is written to
  // disk.
  const bool exists = QFileInfo::exists(state->databaseFile());
  if (!exists && mode == OpenMode::ExistingOnly) {
    return PlatformError::cocoa(PlatformError::FileNoSuchFile, QFileInfo(root).fileName());
  }
  for (const QString& folder : {root + QStringLiteral("/database"), state->originals(), state->staging(), state->derivatives()}) {
    // A folder that cannot be made ends the opening of a new library only; with an existing one
    // the database is still tried.
    if (!QDir().mkpath(folder) && !exists) return FileCopy::writeError(EACCES);
  }
  try {
    state->writer = std::make_unique<LibraryDatabase>(state->databaseFile(), true);
    state->reader = std::make_unique<LibraryDatabase>(state->databaseFile(), false);
    std::lock_guard guard(state->writeMutex);
    // Only a library without an identity gets one, so the UUID stays the same over later openings.
    if (!state->writer->meta(QStringLiteral("library_uuid"))) {
      state->writer->setMeta(QStringLiteral("library_uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
      state->writer->setMeta(QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    }
  } catch (const DatabaseError& error) {
    return openError(error);
  }
  // A failed repair is logged and no more: the database is open by now, and the library can be
  // used with leftovers in it.
  try {
    LibraryMaintenance(*state).repair();
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: repair failed:" << error.what();
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<PhotoLibrary>(new PhotoLibrary(std::move(state)));
}

PhotoLibrary::PhotoLibrary(std::unique_ptr<LibraryState> state) : state_(std::move(state)) {}
// Defined here, where LibraryState is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
PhotoLibrary::~PhotoLibrary() = default;

const QString& PhotoLibrary::path() const { return state_->root; }
const PhotoLibrary::Options& PhotoLibrary::options() const { return state_->options; }

// The owner is authorized without a look at the access file, in line with
// LibraryState::visibility(). accessGrant() below gives the stored grant even for the owner.
AuthorizationStatus PhotoLibrary::authorizationStatus() const {
  return state_->options.owner ? AuthorizationStatus::Authorized : accessGrant().status;
}

AccessGrant PhotoLibrary::accessGrant() const { return state_->access.grant(state_->options.application); }

bool PhotoLibrary::setAccessGrant(const AccessGrant& grant, QString* error) {
  return state_->access.setGrant(state_->options.application, grant, error);
}

// Chooses between two plans: along the date index with the limit in SQL, or in seq order with the
// sort, if one is asked for, done here. After a database error, the assets read so far are still
// sorted, cut to the limit and returned.
std::vector<Asset> PhotoLibrary::fetchAssets(const FetchOptions& options) const {
  const Visibility visibility = state_->visibility();
  if (visibility.seesNothing()) return {};
  const bool byDate = options.sort != FetchOptions::Sort::Default;
  const bool descending = options.sort == FetchOptions::Sort::CreationDateDescending;
  const int limit = options.fetchLimit > 0 ? options.fetchLimit : 0;
  QByteArray where = QByteArray(" FROM asset WHERE trashed_date ") + (options.recentlyDeletedOnly ? "IS NOT NULL" : "IS NULL");
  if (options.mediaType) where += " AND media_type = ?";
  // Both ends are included. A NULL date passes neither comparison, so undated assets drop out, and
  // the undated part of the index plan then finds nothing.
  if (options.createdBetween) where += " AND creation_date >= ? AND creation_date <= ?";
  // A few of the newest are read along the date index. The whole library is read in the
  // table's own order and sorted here: following the index for every row costs a lookup a
  // row, several times the sort.
  QList<QByteArray> parts;
  // Needs full visibility, because rows hidden from the caller would use up the SQL limit.
  const bool alongIndex = byDate && limit > 0 && visibility.everything;
  // Two queries, dated first and undated after, so that undated assets come last in both
  // directions; SQLite by itself sorts NULL before the dates when ascending.
  if (alongIndex) {
    parts << where + (descending ? " AND creation_date IS NOT NULL ORDER BY creation_date DESC, seq DESC"
                                 : " AND creation_date IS NOT NULL ORDER BY creation_date, seq")
          << where + " AND creation_date IS NULL ORDER BY seq";
  } else {
    parts << where + " ORDER BY seq";
  }
  // Under limited access the limit has to count visible assets only. With a limit of 2 and the
  // first two rows hidden, LIMIT 2 would return nothing, so there the loop below counts instead.
  const bool limitInQuery = limit > 0 && visibility.everything;
  const bool sortHere = byDate && !alongIndex;
  std::vector<Asset> assets;
  // Stays false while a sort is still to come: the first rows by seq need not be the first by
  // date, so all must be read before cutting.
  const auto full = [&] { return limit > 0 && !sortHere && static_cast<int>(assets.size()) >= limit; };
  try {
    std::lock_guard guard(state_->readMutex);
    SqlQuery highest = state_->reader->query("SELECT coalesce(max(seq), 0) FROM asset");
    highest.next();
    // The highest seq is only an estimate of the number of rows: gaps and filtered rows leave
    // reserved room unused. The minimum keeps a huge fetchLimit from reserving more than that.
    assets.reserve(static_cast<size_t>(limit > 0 && !sortHere ? std::min<qint64>(limit, highest.integer(0)) : highest.integer(0)));
    for (const QByteArray& part : parts) {
      if (full()) break;
      const QByteArray sql = QByteArray("SELECT ") + LibraryState::kAssetColumns + part + (limitInQuery ? " LIMIT ?" : "");
      SqlQuery select = state_->reader->query(sql.constData());
      // Parameters are bound in the order their conditions were added to where, with the limit
      // last.
      int index = 1;
      if (options.mediaType) select.bind(index++, static_cast<qint64>(*options.mediaType));
      if (options.createdBetween) {
        // The column holds seconds with a fraction, so 1500 ms is bound as 1.5.
        select.bind(index++, options.createdBetween->first.toMSecsSinceEpoch() / 1000.0);
        select.bind(index++, options.createdBetween->second.toMSecsSinceEpoch() / 1000.0);
      }
      // The second part gets only what the first left over: with a limit of 5 and 3 dated assets
      // found, it may add 2.
      if (limitInQuery) select.bind(index++, static_cast<qint64>(limit - static_cast<int>(assets.size())));
      while (!full() && select.next()) {
        // The creator is left out when everything is visible, as sees() then returns true without
        // comparing it.
        AssetRow row = LibraryState::assetRow(select, !visibility.everything);
        if (visibility.sees(row.asset.localIdentifier, row.creator)) assets.push_back(std::move(row.asset));
      }
    }
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: fetch failed:" << error.what();
  }
  if (!sortHere) return assets;

  // Sorted as a list of positions. Undated last; on one date in the order of adding (the later
  // first when newest come first).
  struct Key {
    qint64 date;
    bool dated;
    size_t position;
  };
  // Small keys are sorted in place of the assets, which would be costlier to swap around.
  std::vector<Key> keys;
  keys.reserve(assets.size());
  for (size_t i = 0; i < assets.size(); ++i) {
    const auto& date = assets[i].creationDate;
    keys.push_back({date ? date->toMSecsSinceEpoch() : 0, date.has_value(), i});
  }
  // Positions follow seq, as the query ordered by it, so ties fall the same way as in the index
  // plan. No two positions are equal, which makes the order complete and the instability of
  // std::sort harmless.
  std::sort(keys.begin(), keys.end(), [descending](const Key& a, const Key& b) {
    if (a.dated != b.dated) return a.dated;
    if (!a.dated) return a.position < b.position;
    if (a.date != b.date) return descending ? a.date > b.date : a.date < b.date;
    return descending ? a.position > b.position : a.position < b.position;
  });
  // Put in place cycle by cycle: each asset moves once, with no second list of them.
  std::vector<bool> placed(assets.size());
  // keys[at].position names the old place of the asset that belongs at at. With positions 2, 0, 1:
  // asset 0 is held, place 0 takes asset 2, place 2 takes asset 1, and place 1, whose source is
  // the start, takes the held one. Reading the start directly would find an asset already moved
  // from.
  for (size_t start = 0; start < assets.size(); ++start) {
    if (placed[start]) continue;
    Asset held = std::move(assets[start]);
    size_t at = start;
    while (keys[at].position != start) {
      assets[at] = std::move(assets[keys[at].position]);
      placed[at] = true;
      at = keys[at].position;
    }
    assets[at] = std::move(held);
    placed[at] = true;
  }
  // The limit can be applied only now that the order is final.
  if (limit > 0 && assets.size() > static_cast<size_t>(limit)) assets.resize(static_cast<size_t>(limit));
  return assets;
}

// The result can be shorter than the list, so match assets by localIdentifier and not by index.
// One lock covers the whole list; after a database error the assets found until then are returned.
std::vector<Asset> PhotoLibrary::fetchAssets(const QStringList& localIdentifiers) const {
  std::vector<Asset> assets;
  const Visibility visibility = state_->visibility();
  if (visibility.seesNothing() || localIdentifiers.isEmpty()) return assets;
  QSet<QString> seen;
  try {
    std::lock_guard guard(state_->readMutex);
    for (const QString& id : localIdentifiers) {
      if (seen.contains(id)) continue;
      seen.insert(id);
      if (auto row = state_->findAsset(*state_->reader, id, visibility)) assets.push_back(std::move(row->asset));
    }
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: fetch failed:" << error.what();
  }
  return assets;
}

std::vector<std::vector<AssetResource>> PhotoLibrary::resources(const QStringList& localIdentifiers) const {
  // One entry for each identifier asked, whatever is found, so that callers can go by index.
  std::vector<std::vector<AssetResource>> all(static_cast<size_t>(localIdentifiers.size()));
  // A few are looked up one by one; many are read in one pass instead of a lookup each.
  if (localIdentifiers.size() < 256) {
    // The single lookup locks readMutex itself, so it must not be held here: a std::mutex cannot
    // be locked twice by one thread.
    for (qsizetype i = 0; i < localIdentifiers.size(); ++i) all[static_cast<size_t>(i)] = resources(localIdentifiers[i]);
    return all;
  }
  const Visibility visibility = state_->visibility();
  if (visibility.seesNothing()) return all;
  QHash<QString, size_t> wanted;
  wanted.reserve(localIdentifiers.size());
  // Maps an identifier to its index in the answer, since the rows arrive in the library's order
  // and not in the order asked.
  for (qsizetype i = 0; i < localIdentifiers.size(); ++i) wanted.insert(localIdentifiers[i], static_cast<size_t>(i));
  try {
    std::lock_guard guard(state_->readMutex);
    // Sorting by ordinal within an asset lets push_back build each list in the same order as the
    // single lookup.
    SqlQuery select = state_->reader->query(
        "SELECT a.local_id, a.creator_client, r.type, r.original_filename, r.pixel_width, r.pixel_height, r.uti, "
        "r.byte_size FROM resource r JOIN asset a ON a.seq = r.asset_seq WHERE a.trashed_date IS NULL "
        "ORDER BY r.asset_seq, r.ordinal");
    while (select.next()) {
      const QString id = select.text(0);
      const auto at = wanted.constFind(id);
      if (at == wanted.constEnd() || !visibility.sees(id, select.text(1))) continue;
      all[*at].push_back(AssetResource{static_cast<ResourceType>(select.integer(2)), select.text(3),
                                       static_cast<int>(select.integer(4)), static_cast<int>(select.integer(5)),
                                       select.text(6), select.integer(7)});
    }
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: resources failed:" << error.what();
  }
  return all;
}

// Unknown, hidden and recently deleted assets all give an empty list, as findAsset() returns
// nothing for them.
std::vector<AssetResource> PhotoLibrary::resources(const QString& localIdentifier) const {
  std::vector<AssetResource> resources;
  try {
    std::lock_guard guard(state_->readMutex);
    const auto row = state_->findAsset(*state_->reader, localIdentifier, state_->visibility());
    if (!row) return resources;
    SqlQuery select = state_->reader->query(
        "SELECT type, original_filename, pixel_width, pixel_height, uti, byte_size FROM resource WHERE asset_seq = ? "
        "ORDER BY ordinal");
    select.bind(1, row->seq);
    while (select.next()) {
      resources.push_back(AssetResource{static_cast<ResourceType>(select.integer(0)), select.text(1),
                                        static_cast<int>(select.integer(2)), static_cast<int>(select.integer(3)),
                                        select.text(4), select.integer(5)});
    }
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: resources failed:" << error.what();
  }
  return resources;
}

Result<QStringList> PhotoLibrary::performChangesAndWait(const ChangeSet& changes) {
  return ChangeTransaction(*state_, changes).run();
}

// Counts the assets actually brought back. One that is not deleted is passed over, so an
// identifier listed twice counts once: the second lookup, in the same transaction, already sees
// its date cleared.
Result<int> PhotoLibrary::recoverDeleted(const QStringList& localIdentifiers) {
  if (!state_->options.owner) return PlatformError::photos(PlatformError::AccessUserDenied);
  // The lock file keeps other processes out and writeMutex other threads. The file lock comes
  // first, so this call does not hold writeMutex while it waits up to lockTimeout.
  FileLock writeLock(state_->writeLockFile());
  if (!writeLock.lock(state_->options.lockTimeout)) {
    return PlatformError::photos(PlatformError::InternalError, QStringLiteral("Another application kept the library locked."));
  }
  std::lock_guard guard(state_->writeMutex);
  LibraryDatabase& db = *state_->writer;
  const Visibility visibility = state_->visibility();
  try {
    // IMMEDIATE claims SQLite's write lock before the first read, so no other writer can change a
    // row between its lookup and its update.
    db.exec("BEGIN IMMEDIATE");
    int recovered = 0;
    for (const QString& id : localIdentifiers) {
      const auto row = state_->findAsset(db, id, visibility, true);
      if (!row) {
        // One identifier that is not found undoes the recoveries before it: all or nothing.
        db.exec("ROLLBACK");
        return PlatformError::photos(PlatformError::IdentifierNotFound);
      }
      if (!row->asset.trashedDate) continue;
      db.query("UPDATE asset SET trashed_date = NULL WHERE seq = ?").bind(1, row->seq).exec();
      ++recovered;
    }
    db.exec("COMMIT");
    return recovered;
  } catch (const DatabaseError& error) {
    // ROLLBACK can fail too, for instance when BEGIN failed and no transaction is open. That
    // second error is swallowed so the first one is reported.
    try {
      db.exec("ROLLBACK");
    } catch (const DatabaseError&) {
    }
    return openError(error);
  }
}

// Puts a DatabaseError into the result's error field, so callers have one place to check.
ImageResult PhotoLibrary::requestImage(const QString& localIdentifier, QSize targetSize,
                                       const ImageRequestOptions& options, std::stop_token stop) const {
  try {
    return AssetImages(*state_).request(localIdentifier, targetSize, options, std::move(stop));
  } catch (const DatabaseError& error) {
    ImageResult result;
    result.error = openError(error);
    return result;
  }
}

Result<ImageData> PhotoLibrary::requestImageData(const QString& localIdentifier) const {
  try {
    return AssetImages(*state_).data(localIdentifier);
  } catch (const DatabaseError& error) {
    return openError(error);
  }
}

// Finds recently deleted assets as well. The path is built from the row alone, without checking
// that the file exists.
QString PhotoLibrary::resourceFilePath(const QString& localIdentifier, int ordinal) const {
  if (!state_->options.owner) return {};
  try {
    std::lock_guard guard(state_->readMutex);
    const auto row = state_->findAsset(*state_->reader, localIdentifier, state_->visibility(), true);
    if (!row) return {};
    SqlQuery select = state_->reader->query("SELECT rel_path FROM resource WHERE asset_seq = ? AND ordinal = ?");
    select.bind(1, row->seq).bind(2, static_cast<qint64>(ordinal));
    return select.next() ? state_->root + QLatin1Char('/') + select.text(0) : QString();
  } catch (const DatabaseError&) {
    return {};
  }
}

LibraryInfo PhotoLibrary::info() const {
  LibraryInfo info;
  info.path = state_->root;
  // The version this code works with, not one read from the file. Like the path it is set before
  // the database is asked, so both are filled even if the queries fail.
  info.schemaVersion = LibraryDatabase::kSchemaVersion;
  try {
    std::lock_guard guard(state_->readMutex);
    LibraryDatabase& db = *state_->reader;
    info.uuid = db.meta(QStringLiteral("library_uuid")).value_or(QString());
    // One statement, so the four figures come from the same state of the database. The byte sum
    // includes recently deleted assets, and coalesce turns the NULL sum of an empty table into 0.
    SqlQuery counts = db.query(
        "SELECT (SELECT count(*) FROM asset WHERE trashed_date IS NULL), (SELECT count(*) FROM asset WHERE trashed_date "
        "IS NOT NULL), (SELECT count(*) FROM resource), (SELECT coalesce(sum(byte_size), 0) FROM resource)");
    counts.next();
    info.assets = static_cast<int>(counts.integer(0));
    info.recentlyDeleted = static_cast<int>(counts.integer(1));
    info.resources = static_cast<int>(counts.integer(2));
    info.bytes = counts.integer(3);
  } catch (const DatabaseError& error) {
    qWarning() << "photo library: info failed:" << error.what();
  }
  return info;
}

VerifyReport PhotoLibrary::verify(bool checkHashes) const {
  try {
    return LibraryMaintenance(*state_).verify(checkHashes);
  } catch (const DatabaseError& error) {
    // The error is listed as a database problem, so isClean() is false when the check could not be
    // completed.
    VerifyReport report;
    report.databaseProblems << QString::fromStdString(error.what());
    return report;
  }
}

}  // namespace photolib
