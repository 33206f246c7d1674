/*
 * Tests the recommendation value; an absent one never equals 1.
 */
#include "BurstFrameItem.h"

bool BurstFrameItem::isRecommended() const { return recommendKeep == 1; }
