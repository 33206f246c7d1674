/*
 * Derives a burst's identity string from its frame list; an empty list gives "|0".
 */
#include "BurstSequenceGroup.h"

QString BurstSequenceGroup::idFor(const QList<BurstFrameItem>& frames) {
  const QString first = frames.isEmpty() ? QString() : frames.front().filePath;
  return first + QLatin1Char('|') + QString::number(frames.size());
}
