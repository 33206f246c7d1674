#pragma once

#include "photolib/AuthorizationStatus.h"

#include <QString>
#include <QStringList>

namespace photolib {

// What one application was allowed: its status, and for limited access the assets the user
// picked (it always sees the ones it made itself).
struct AccessGrant {
  AuthorizationStatus status = AuthorizationStatus::NotDetermined;
  QStringList limitedIdentifiers;
  bool operator==(const AccessGrant&) const = default;
};

// The access file: {"<application id>": {"readwrite": "<status word>", "limited": [ids…]}}.
// ORVANE_PHOTOS_AUTH, when set to a status, overrides every application's status (tests).
class AccessStore {
 public:
  explicit AccessStore(QString filePath);

  // Not determined when the file or the application's entry is missing or unreadable.
  AccessGrant grant(const QString& application) const;
  // Replaces the application's entry; the other entries stay. False with a reason on failure.
  bool setGrant(const QString& application, const AccessGrant& grant, QString* error = nullptr) const;

  const QString& filePath() const { return filePath_; }

 private:
  QString filePath_;
};

}  // namespace photolib
