/*
 * Stores two flags in one process-wide object and signals when either changes.
 */
#include "BurstShortcutConditions.h"

BurstShortcutConditions& BurstShortcutConditions::shared() {
  // Allocated once and never deleted, so it outlives static destruction at exit.
  static auto* conditions = new BurstShortcutConditions;
  return *conditions;
}

void BurstShortcutConditions::setActiveTabIsBursts(bool front) {
  if (front == activeTabIsBursts_) return;
  activeTabIsBursts_ = front;
  emit changed();
}

void BurstShortcutConditions::setTabTourActive(bool active) {
  if (active == tabTourActive_) return;
  tabTourActive_ = active;
  emit changed();
}
