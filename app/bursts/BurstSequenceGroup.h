#pragma once

#include "BurstFrameItem.h"

#include <optional>
#include <vector>

// One burst: its frames in the order the service sent them; the first stands for the group.
// The id is the first frame's path, "|" and the frame count, so a group whose membership
// changes on the service gets a new id.
struct BurstSequenceGroup {
  QString id;
  std::vector<BurstFrameItem> frames;

  bool operator==(const BurstSequenceGroup&) const = default;

  static QString makeId(const std::vector<BurstFrameItem>& frames);

  QString camera() const;
  QString captureHeader() const;
  std::optional<QString> cadenceText() const;
  std::optional<QString> visualBadgeText() const;
  std::optional<QString> backupCopiesBadgeText() const;

 private:
  BurstFrameItem lead() const;
};
