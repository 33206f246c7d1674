#pragma once

#include <QString>

#include <optional>

namespace photolib {

// What an application may do with the library, at the read-write level. The numbers are
// those the callers compare with.
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };

// Authorized and limited access both let an application read and write.
bool isGranted(AuthorizationStatus status);
// "notDetermined", "restricted", "denied", "authorized", "limited".
QString statusWord(AuthorizationStatus status);
// A word above, or its number; nothing for any other text.
std::optional<AuthorizationStatus> statusFromWord(const QString& word);

}  // namespace photolib
