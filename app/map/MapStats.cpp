/*
 * Derives the AI backlog; a sent 0 still outranks mapAi.
 */
#include "MapStats.h"

#include <algorithm>

qint64 MapStats::aiRemaining() const {
  if (aiPending) return *aiPending;
  if (!mapAi) return 0;
  return std::max<qint64>(0, mapAi->total - mapAi->processed);
}
