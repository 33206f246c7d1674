#pragma once

#include "DuplicatePhotoItem.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One group of byte-identical files: the copy that stays, the redundant copies (the only
// candidates for a cleanup), the copies held as backups, and the copies in a backup the user
// keeps on purpose (an ingest's backup destination, a backup drive, a backup folder), which
// only the user's own pick moves.
struct DuplicateExactGroup {
  std::optional<QString> type;
  std::optional<QString> reason;
  DuplicatePhotoItem keep;
  std::vector<DuplicatePhotoItem> toDelete;
  std::optional<std::vector<DuplicatePhotoItem>> protectedBackups;
  std::optional<std::vector<DuplicatePhotoItem>> keptBackups;
  std::optional<QString> keepFolder;
  std::optional<QStringList> deleteFolders;

  template <class F>
  void fields(F& f) {
    f.optional("type", type);
    f.optional("reason", reason);
    f.required("keep", keep);
    f.required("toDelete", toDelete);
    f.optional("protectedBackups", protectedBackups);
    f.optional("keptBackups", keptBackups);
    f.optional("keepFolder", keepFolder);
    f.optional("deleteFolders", deleteFolders);
  }

  bool operator==(const DuplicateExactGroup&) const = default;

  // "<keep path>|<number of redundant copies>": a group that loses a copy is a new row.
  QString id() const;
  // Redundant copies, backups and the kept copy.
  qint64 copyCount() const;
  qint64 protectedBackupCount() const;
  qint64 keptBackupCount() const;
  bool holdsKeptBackup(const QString& path) const;
  // The sizes of the redundant copies; an unknown size counts 0.
  qint64 reclaimableBytes() const;
  // "%.2f GB" from 1024 MB on, "%.1f MB" from 0.1 MB on, else "%.0f KB".
  QString reclaimableText() const;
  // Where a copy of this group lies, told apart from the group's other copies: the volume,
  // then as many of its folders, from the one holding it upwards, as it takes to differ from
  // every other copy's ("本机 · 相机/2024-10-02 外滩" beside "本机 · 备份/2024-10-02 外滩").
  QString distinctLocationLabel(const DuplicatePhotoItem& item) const;
};
