/*
 * Ranks a record's findings into one answer: a timeout outranks all else, then a paired file when
 * the preference selects it, then the readable primary, else unavailable.
 */
#include "BurstResolvedMediaRecord.h"

BurstMediaAvailability BurstResolvedMediaRecord::availability(bool preferRAW) const {
  if (timedOut) return BurstMediaAvailability::unavailable(timeoutReason.value_or(QStringLiteral("磁盘响应超时或离线")));
  const QString path = pair.resolvedPath(preferRAW);
  // A partner is recorded only once it was found readable.
  if (pair.pairedPath && path == *pair.pairedPath) return BurstMediaAvailability::available(path);
  if (primaryReadable) return BurstMediaAvailability::available(pair.primaryPath);
  return BurstMediaAvailability::unavailable(QStringLiteral("原文件离线或不可读"));
}
