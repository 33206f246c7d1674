/*
 * Loads, saves and removes the journal on disk. Loading keeps a missing file, a corrupted one with
 * its reason, and a journal apart; saving and clearing return an error text, or nothing on
 * success.
 */
#include "FileApplePhotoImportJournalStore.h"

#include "core/DurableFile.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

FileApplePhotoImportJournalStore::FileApplePhotoImportJournalStore(QString filePath)
    : filePath_(filePath.isEmpty() ? Paths::dataDir() + QLatin1Char('/') + kFileName : std::move(filePath)) {}

QByteArray FileApplePhotoImportJournalStore::encode(const ApplePhotoImportJournal& journal) {
  // QJsonObject keeps its keys sorted, which the file promises.
  const QJsonValue value = json::Codec<ApplePhotoImportJournal>::encode(journal, json::Keys::Fields);
  return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

ApplePhotoImportJournalLoadResult FileApplePhotoImportJournalStore::decode(const QByteArray& text) {
  // An empty file is damage, not absence.
  if (text.isEmpty()) return ApplePhotoImportJournalCorrupted{QStringLiteral("文件为空")};
  QString error;
  auto journal = json::decode<ApplePhotoImportJournal>(text, json::Keys::Fields, &error);
  if (!journal) return ApplePhotoImportJournalCorrupted{error};
  return *journal;
}

ApplePhotoImportJournalLoadResult FileApplePhotoImportJournalStore::loadResult() const {
  QFile file(filePath_);
  if (!file.exists()) return ApplePhotoImportJournalMissing{};
  // A file that exists but cannot be opened is reported as corrupted, so it is not mistaken for a
  // missing journal.
  if (!file.open(QIODevice::ReadOnly)) return ApplePhotoImportJournalCorrupted{file.errorString()};
  const QByteArray text = file.readAll();
  // readAll() has no failure result of its own and may return part of the text, so the device's
  // error is checked before parsing.
  if (file.error() != QFileDevice::NoError) return ApplePhotoImportJournalCorrupted{file.errorString()};
  return decode(text);
}

std::optional<QString> FileApplePhotoImportJournalStore::save(const ApplePhotoImportJournal& journal) {
  const QString folder = QFileInfo(filePath_).absolutePath();
  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) return QStringLiteral("无法创建文件夹 ") + folder;
  return DurableFile::replace(filePath_, encode(journal));
}

std::optional<QString> FileApplePhotoImportJournalStore::clear() {
  QFile file(filePath_);
  // Clearing an absent journal succeeds, so the call can be repeated.
  if (!file.exists() || file.remove()) return std::nullopt;
  return file.errorString();
}
