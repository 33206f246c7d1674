#include "GallerySnapshotFile.h"

#include "core/Json.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// A snapshot this old no longer stands for the library.
constexpr qint64 kMaxAgeMs = 2'592'000'000;  // 30 days

}  // namespace

GallerySnapshotFile GallerySnapshotFile::inDataFolder() {
  // A folder that cannot be made shows later as a snapshot that cannot be read or written.
  QDir().mkpath(Paths::dataDir());
  return GallerySnapshotFile(Paths::dataDir() + QLatin1Char('/') + kFileName);
}

void GallerySnapshotFile::save(const GallerySnapshot& snapshot) const {
  QSaveFile file(path_);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(json::encode(snapshot, json::Keys::Fields));
    file.commit();
  }
}

void GallerySnapshotFile::remove() const { QFile::remove(path_); }

std::optional<GallerySnapshot> GallerySnapshotFile::loadFitting(bool photographyOnly, bool rawOnly,
                                                                const QDateTime& now) const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  auto snapshot = json::decode<GallerySnapshot>(file.readAll(), json::Keys::Fields);
  if (!snapshot || snapshot->stacks.empty() || snapshot->filterVersion != GallerySnapshot::kFilterVersion ||
      snapshot->photographyOnly.value_or(false) != photographyOnly || snapshot->rawOnly.value_or(false) != rawOnly ||
      snapshot->savedAt.msecsTo(now) >= kMaxAgeMs) {
    return std::nullopt;
  }
  return snapshot;
}
