#pragma once

#include "GallerySnapshot.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The file that keeps the last gallery for the next start. Reads and writes are whole-file
// and their failures silent: a snapshot that cannot be written is simply missing next time.
class GallerySnapshotFile {
 public:
  static inline const QString kFileName = QStringLiteral("native-gallery-snapshot.json");

  explicit GallerySnapshotFile(QString path) : path_(std::move(path)) {}
  // kFileName in the program's data folder, which it makes.
  static GallerySnapshotFile inDataFolder();

  const QString& path() const { return path_; }
  // Replaces the file at once (through a temporary file), or leaves the old one.
  void save(const GallerySnapshot& snapshot) const;
  void remove() const;
  // The saved gallery when it may stand in for the live one: not empty, of this version,
  // made with the same switches and less than 30 days before `now` (a snapshot from the
  // future counts as recent).
  std::optional<GallerySnapshot> loadFitting(bool photographyOnly, bool rawOnly, const QDateTime& now) const;

 private:
  QString path_;
};
