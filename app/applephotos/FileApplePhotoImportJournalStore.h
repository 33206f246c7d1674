#pragma once

#include "applephotos/ApplePhotoImportJournalPersisting.h"

#include <QByteArray>
#include <QString>

// The import journal in one pretty-printed JSON file with sorted keys, replaced atomically.
// Keeps nothing in memory: every call goes to the file.
class FileApplePhotoImportJournalStore final : public ApplePhotoImportJournalPersisting {
 public:
  static inline const QString kFileName = QStringLiteral("apple_photos_import_journal.json");

  // The program's data folder when no path is given.
  explicit FileApplePhotoImportJournalStore(QString filePath = {});

  const QString& filePath() const { return filePath_; }

  ApplePhotoImportJournalLoadResult loadResult() const override;
  std::optional<QString> save(const ApplePhotoImportJournal& journal) override;
  std::optional<QString> clear() override;

  // The file's text of a journal, and a journal from such text.
  static QByteArray encode(const ApplePhotoImportJournal& journal);
  static ApplePhotoImportJournalLoadResult decode(const QByteArray& text);

 private:
  QString filePath_;
};
