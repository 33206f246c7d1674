#pragma once

#include "bursts/BurstFrameItem.h"

#include <QList>
#include <QString>

// One burst: its frames in the order the service sent them, the first being the group's
// representative. The id is the first frame's path, "|" and the frame count, so a group
// whose membership changes gets a new one.
struct BurstSequenceGroup {
  QString id;
  QList<BurstFrameItem> frames;

  static QString idFor(const QList<BurstFrameItem>& frames);

  bool operator==(const BurstSequenceGroup&) const = default;
};
