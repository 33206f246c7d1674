#pragma once

#include "photolib/AccessStore.h"
#include "photolib/Asset.h"
#include "photolib/LibraryDatabase.h"
#include "photolib/PhotoLibrary.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace photolib {

// Who may see which assets, decided once per call.
struct Visibility {
  bool everything = false;
  QString application;
  QSet<QString> limited;  // limited access: picked assets (and the application's own)

  bool sees(const QString& localIdentifier, const QString& creator) const {
    return everything || creator == application || limited.contains(localIdentifier);
  }
  bool seesNothing() const { return !everything && application.isEmpty(); }
};

// An asset row with what access and changes need beside the public record.
struct AssetRow {
  qint64 seq = 0;
  QString creator;
  Asset asset;
};

// The parts of an open library that its operations share. Each connection is used by one
// thread at a time, under its mutex.
struct LibraryState {
  // The columns assetRow() reads, from first to last.
  static constexpr const char* kAssetColumns =
      "seq, local_id, media_type, media_subtypes, pixel_width, pixel_height, duration, creation_date, latitude, "
      "longitude, is_favorite, trashed_date, creator_client";

  LibraryState(PhotoLibrary::Options options, QString root);

  PhotoLibrary::Options options;
  QString root;
  AccessStore access;

  std::mutex readMutex;
  std::unique_ptr<LibraryDatabase> reader;
  std::mutex writeMutex;
  std::unique_ptr<LibraryDatabase> writer;

  QString databaseFile() const { return root + QStringLiteral("/database/Photos.sqlite"); }
  QString writeLockFile() const { return root + QStringLiteral("/database/write.lock"); }
  QString originals() const { return root + QStringLiteral("/originals"); }
  QString staging() const { return root + QStringLiteral("/staging"); }
  QString stagingLockFile() const { return root + QStringLiteral("/staging/.lock"); }
  QString derivatives() const { return root + QStringLiteral("/derivatives"); }

  Visibility visibility() const;
  // A live (or, when asked, deleted) asset that visibility lets the caller see.
  std::optional<AssetRow> findAsset(LibraryDatabase& db, const QString& localIdentifier, const Visibility& visibility,
                                    bool includeDeleted = false) const;

  // withCreator: read the creating application too (only limited access needs it).
  static AssetRow assetRow(const SqlQuery& query, bool withCreator = true);
  // "<UUID>" of "<UUID>/L0/001", and the one-digit folder that holds its files.
  static QString uuidOf(const QString& localIdentifier);
  static QString bucketOf(const QString& uuid) { return uuid.left(1); }
};

}  // namespace photolib
