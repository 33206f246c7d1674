#include "TabTourActivationState.h"

#include "TabTourAnchorStore.h"

TabTourActivationState& TabTourActivationState::shared() {
  static TabTourActivationState* state = new TabTourActivationState;  // lives as long as the process
  return *state;
}

void TabTourActivationState::setActive(bool active) {
  if (active != active_) {
    active_ = active;
    emit activeChanged(active_);
  }
  // Frames of a past tour are of no use to the next.
  if (!active) TabTourAnchorStore::shared().clear();
}
