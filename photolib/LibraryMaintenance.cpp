/*
 * Clears away what interrupted change blocks and purges left behind, removes assets whose time in
 * Recently Deleted is over, and checks the files against the database. Blocks and purges leave the
 * same trace, a staging folder with a list of asset folders, so removeUncommitted() finishes both
 * by asking the database which of them still have a row. File locks keep other processes out,
 * while the mutexes guard the two connections within this one.
 */
#include "LibraryMaintenance.h"

#include "FileCopy.h"
#include "FileLock.h"
#include "LibraryState.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

namespace photolib {

namespace {

QStringList stagingFolders(const QString& staging) {
  return QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Parts that are already gone are passed over, so a removal that was cut short can simply be
// repeated.
void LibraryMaintenance::removeAssetFolder(const QString& folder) {
  QDir(state_.originals() + QLatin1Char('/') + folder).removeRecursively();
  // Renderings of the asset: derivatives/<H>/<UUID>_<edge>.jpg.
  const QString bucket = folder.section(QLatin1Char('/'), 0, 0);
  const QString uuid = folder.section(QLatin1Char('/'), 1, 1);
  QDir derivatives(state_.derivatives() + QLatin1Char('/') + bucket);
  for (const QString& name : derivatives.entryList({uuid + QStringLiteral("_*")}, QDir::Files)) {
    derivatives.remove(name);
  }
}

// The database decides: a listed folder whose asset has a row was committed and stays, the others
// go. The staging folder is removed last, so that if the process dies earlier the list is still
// there for another try.
void LibraryMaintenance::removeUncommitted(const QString& stagingFolder) {
  QFile targets(stagingFolder + QStringLiteral("/targets"));
  if (targets.open(QIODevice::ReadOnly)) {
    std::lock_guard guard(state_.writeMutex);
    SqlQuery known = state_.writer->query("SELECT 1 FROM asset WHERE local_id = ?");
    for (const QByteArray& line : targets.readAll().split('\n')) {
      const QString folder = QString::fromUtf8(line).trimmed();
      // "<H>/<UUID>", nothing else: the list is ours, but a damaged one must not reach out.
      if (folder.count(QLatin1Char('/')) != 1 || folder.contains(QLatin1String(".."))) continue;
      known.reset();
      // The line "A/A1" is looked up as the local_id "A1/L0/001".
      known.bind(1, folder.section(QLatin1Char('/'), 1) + QStringLiteral("/L0/001"));
      if (!known.next()) removeAssetFolder(folder);
    }
  }
  QDir(stagingFolder).removeRecursively();
}

int LibraryMaintenance::repair() {
  FileLock writeLock(state_.writeLockFile());
  // Does not wait: if the lock is taken, the repair is left for another time.
  if (!writeLock.tryLock()) return 0;
  int removed = 0;
  if (QFileInfo::exists(state_.staging())) {
    FileLock area(state_.stagingLockFile());
    if (area.lock(state_.options.lockTimeout)) {
      for (const QString& name : stagingFolders(state_.staging())) {
        const QString folder = state_.staging() + QLatin1Char('/') + name;
        // The system drops a dead process's lock, so getting this one means that nobody is working
        // in the folder any more. It is held until the folder is gone.
        FileLock alive(folder, FileLock::Target::Folder);
        if (!alive.tryLock()) continue;  // a block still running in some process
        removeUncommitted(folder);
        ++removed;
      }
    }
  }
  return removed + purgeRecentlyDeleted();
}

int LibraryMaintenance::purgeRecentlyDeleted() {
  // In seconds since the epoch. The SELECT and the DELETE share this one value, so time passing
  // between them cannot delete a row that the list lacks. Assets not in the trash have a NULL
  // date, which no comparison matches.
  const double cutoff = QDateTime::currentDateTimeUtc().addDays(-kRecentlyDeletedDays).toMSecsSinceEpoch() / 1000.0;
  QStringList folders;
  {
    std::lock_guard guard(state_.writeMutex);
    SqlQuery expired = state_.writer->query("SELECT local_id FROM asset WHERE trashed_date < ?");
    expired.bind(1, cutoff);
    while (expired.next()) {
      const QString uuid = LibraryState::uuidOf(expired.text(0));
      folders << LibraryState::bucketOf(uuid) + QLatin1Char('/') + uuid;
    }
  }
  if (folders.isEmpty()) return 0;
  // Listed first, like a change block's targets: a purge cut short is finished by the next repair.
  const QString record = state_.staging() + QStringLiteral("/purge-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(record);
  QSaveFile targets(record + QStringLiteral("/targets"));
  if (!targets.open(QIODevice::WriteOnly)) return 0;
  targets.write(folders.join(QLatin1Char('\n')).toUtf8());
  // The list has to be in place before the rows go, or a crash after the DELETE would leave files
  // that nothing names. A crash before the DELETE does no harm: the rows still exist, so
  // removeUncommitted() keeps their folders.
  if (!targets.commit()) return 0;
  try {
    std::lock_guard guard(state_.writeMutex);
    state_.writer->query("DELETE FROM asset WHERE trashed_date < ?").bind(1, cutoff).exec();
  } catch (const DatabaseError&) {
    // The rows are still there, so the list is dropped and nothing counts as purged.
    QDir(record).removeRecursively();
    return 0;
  }
  // With the rows deleted, none of the listed assets is known any more and their folders are
  // removed. The guard above has ended by now, as this call takes writeMutex itself.
  removeUncommitted(record);
  return static_cast<int>(folders.size());
}

VerifyReport LibraryMaintenance::verify(bool checkHashes) {
  VerifyReport report;
  // Under the write lock, so no block is half-way through moving its files in.
  FileLock writeLock(state_.writeLockFile());
  if (!writeLock.lock(state_.options.lockTimeout)) {
    report.databaseProblems << QStringLiteral("the library stayed locked by another process");
    return report;
  }
  std::lock_guard guard(state_.readMutex);
  LibraryDatabase& db = *state_.reader;
  for (const char* check : {"PRAGMA integrity_check", "PRAGMA foreign_key_check"}) {
    SqlQuery rows = db.query(check);
    while (rows.next()) {
      const QString text = rows.text(0);
      // A sound database gives the single row "ok" for the first check and no rows for the second,
      // whose first column names the table with the broken reference.
      if (text != QLatin1String("ok")) report.databaseProblems << QString::fromLatin1(check) + QStringLiteral(": ") + text;
    }
  }
  SqlQuery assets = db.query("SELECT count(*) FROM asset");
  assets.next();
  report.assets = static_cast<int>(assets.integer(0));

  // Collects the path of every resource row, present on disk or not; the walk through originals
  // then reports the files that are not in it.
  QSet<QString> kept;
  SqlQuery resources = db.query("SELECT rel_path, byte_size, sha256 FROM resource");
  while (resources.next()) {
    const QString relative = resources.text(0);
    const QString path = state_.root + QLatin1Char('/') + relative;
    kept.insert(path);
    ++report.files;
    const QFileInfo file(path);
    // A file of the wrong size is listed as missing and not hashed. One that has the right size
    // but cannot be read gives an empty hash and is listed as damaged.
    if (!file.isFile() || file.size() != resources.integer(1)) {
      report.missingFiles << relative;
    } else if (checkHashes && FileCopy::sha256Of(path) != resources.text(2)) {
      report.damagedFiles << relative;
    }
  }
  // Hidden and system files are included so that strays of that kind are reported too.
  QDirIterator files(state_.originals(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    // Cuts off the root and its slash: with the root "/lib", "/lib/originals/x" becomes
    // "originals/x".
    if (!kept.contains(path)) report.orphanFiles << path.mid(state_.root.size() + 1);
  }
  // The folders' locks are not tried here, so the folder of a block that is still copying is
  // listed as well.
  for (const QString& name : stagingFolders(state_.staging())) report.leftovers << QStringLiteral("staging/") + name;
  return report;
}

}  // namespace photolib
