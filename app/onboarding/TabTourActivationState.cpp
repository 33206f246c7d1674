#include "TabTourActivationState.h"

TabTourActivationState& TabTourActivationState::shared() {
  static TabTourActivationState* state = new TabTourActivationState;  // lives as long as the process
  return *state;
}

void TabTourActivationState::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  emit activeChanged(active_);
}
