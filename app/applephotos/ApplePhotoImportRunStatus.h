/*
 * Defines the states of an import run and plugs them into the JSON codec as strings, through the
 * two conversion functions declared here.
 */
#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>

// Where an import run stands; the journal stores the case name.
enum class ApplePhotoImportRunStatus {
  Running,
  Completed,
  CompletedWithFailures,
  CompletedWithIndexPending,
  Cancelled,
  Failed,
  Interrupted,
  BlockedNeedsReconciliation,
};

QString rawValue(ApplePhotoImportRunStatus status);
std::optional<ApplePhotoImportRunStatus> importRunStatusFromRaw(const QString& raw);

namespace json {
template <>
struct Codec<ApplePhotoImportRunStatus> {
  // A value that is not a string, or a name that is not known, returns false and leaves `out` as
  // it was.
  static bool decode(const QJsonValue& v, ApplePhotoImportRunStatus& out, Keys) {
    const auto status = v.isString() ? importRunStatusFromRaw(v.toString()) : std::nullopt;
    if (status) out = *status;
    return status.has_value();
  }
  static QJsonValue encode(ApplePhotoImportRunStatus v, Keys) { return rawValue(v); }
};
}  // namespace json
