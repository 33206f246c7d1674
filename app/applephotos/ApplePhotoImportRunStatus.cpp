/*
 * Converts import run statuses to their stored names and back. The reverse lookup compares against
 * rawValue() instead of keeping a second table of names, so each spelling exists once. A new
 * status needs both a case in the switch and an entry in the array, or its name cannot be read
 * back.
 */
#include "ApplePhotoImportRunStatus.h"

#include <array>

using Status = ApplePhotoImportRunStatus;

QString rawValue(Status status) {
  switch (status) {
    case Status::Running: return QStringLiteral("running");
    case Status::Completed: return QStringLiteral("completed");
    case Status::CompletedWithFailures: return QStringLiteral("completedWithFailures");
    case Status::CompletedWithIndexPending: return QStringLiteral("completedWithIndexPending");
    case Status::Cancelled: return QStringLiteral("cancelled");
    case Status::Failed: return QStringLiteral("failed");
    case Status::Interrupted: return QStringLiteral("interrupted");
    case Status::BlockedNeedsReconciliation: return QStringLiteral("blockedNeedsReconciliation");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::optional<Status> importRunStatusFromRaw(const QString& raw) {
  static constexpr std::array all{Status::Running,   Status::Completed, Status::CompletedWithFailures,
                                  Status::CompletedWithIndexPending, Status::Cancelled, Status::Failed,
                                  Status::Interrupted, Status::BlockedNeedsReconciliation};
  for (const Status status : all) {
    // The match is exact, including case: "Running" yields nullopt.
    if (rawValue(status) == raw) return status;
  }
  return std::nullopt;
}
