/*
 * Keeps each application's photo access in one JSON file. Reading takes no lock and ends with the
 * environment override. Writing rereads the whole file under a lock, swaps one entry and replaces
 * the file in one step, so a reader meets either the old contents or the new.
 */
#include "AccessStore.h"

#include "FileLock.h"
#include "LibraryLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace photolib {

namespace {

constexpr auto kLockTimeout = std::chrono::seconds(5);
const QString kStatusKey = QStringLiteral("readwrite");
const QString kLimitedKey = QStringLiteral("limited");

// A missing file, broken JSON and a top level that is not an object all give an empty object, so
// callers have no error to handle.
QJsonObject readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

AccessStore::AccessStore(QString filePath) : filePath_(std::move(filePath)) {}

AccessGrant AccessStore::grant(const QString& application) const {
  AccessGrant grant;
  const QJsonValue entry = readObject(filePath_).value(application);
  if (entry.isObject()) {
    const QJsonObject object = entry.toObject();
    if (const QJsonValue word = object.value(kStatusKey); word.isString()) {
      grant.status = statusFromWord(word.toString()).value_or(AuthorizationStatus::NotDetermined);
    }
    for (const QJsonValue id : object.value(kLimitedKey).toArray()) {
      if (id.isString() && !id.toString().isEmpty()) grant.limitedIdentifiers << id.toString();
    }
  }
  const QString overridden = qEnvironmentVariable(LibraryLocation::kAuthorizationVariable);
  if (!overridden.isEmpty()) {
    // An unknown word leaves the stored status. Only the status is overridden: two stored
    // identifiers are still returned under any other status.
    if (const auto status = statusFromWord(overridden)) grant.status = *status;
  }
  return grant;
}

bool AccessStore::setGrant(const QString& application, const AccessGrant& grant, QString* error) const {
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Comes first because the lock file lives in this folder too.
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath())) return fail(QStringLiteral("cannot create the folder"));
  // Read, change and write under a lock, so two applications answering at once both count.
  FileLock lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.lock(kLockTimeout)) return fail(QStringLiteral("the access file is locked"));
  QJsonObject all = readObject(filePath_);
  QJsonObject entry;
  entry.insert(kStatusKey, statusWord(grant.status));
  // The entry is built afresh, so going from limited to another status drops the earlier list.
  if (grant.status == AuthorizationStatus::Limited) {
    entry.insert(kLimitedKey, QJsonArray::fromStringList(grant.limitedIdentifiers));
  }
  all.insert(application, entry);
  QSaveFile file(filePath_);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Needs no check of its own: QSaveFile remembers a failed write, and commit() then fails and
  // leaves the old file.
  file.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace photolib
