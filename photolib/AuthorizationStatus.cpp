#include "AuthorizationStatus.h"

#include <array>
#include <utility>

namespace photolib {

namespace {

constexpr std::array<std::pair<AuthorizationStatus, const char*>, 5> kWords{{
    {AuthorizationStatus::NotDetermined, "notDetermined"},
    {AuthorizationStatus::Restricted, "restricted"},
    {AuthorizationStatus::Denied, "denied"},
    {AuthorizationStatus::Authorized, "authorized"},
    {AuthorizationStatus::Limited, "limited"},
}};

}  // namespace

bool isGranted(AuthorizationStatus status) {
  return status == AuthorizationStatus::Authorized || status == AuthorizationStatus::Limited;
}

QString statusWord(AuthorizationStatus status) {
  for (const auto& [value, word] : kWords) {
    if (value == status) return QString::fromLatin1(word);
  }
  return QString::fromLatin1(kWords[0].second);
}

std::optional<AuthorizationStatus> statusFromWord(const QString& word) {
  const QString text = word.trimmed();
  for (const auto& [value, name] : kWords) {
    if (text == QLatin1String(name) || text == QString::number(static_cast<int>(value))) return value;
  }
  return std::nullopt;
}

}  // namespace photolib
