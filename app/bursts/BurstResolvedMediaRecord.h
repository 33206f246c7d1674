#pragma once

#include "bursts/BurstMediaAvailability.h"
#include "bursts/BurstPairedFiles.h"

#include <QString>

#include <optional>

// What the media workers found out about one frame at one library revision.
struct BurstResolvedMediaRecord {
  BurstPairedFiles pair;
  // The primary exists and is readable.
  bool primaryReadable = false;
  // The disk did not answer in time, or the folder or volume was skipped as blocked.
  bool timedOut = false;
  std::optional<QString> timeoutReason;

  // Preferring RAW never makes a frame unavailable: without a partner the primary is shown.
  BurstMediaAvailability availability(bool preferRAW) const;

  bool operator==(const BurstResolvedMediaRecord&) const = default;
};
