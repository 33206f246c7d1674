#include "WorkspaceVisibilityState.h"

WorkspaceVisibilityState& WorkspaceVisibilityState::shared() {
  static WorkspaceVisibilityState* state = new WorkspaceVisibilityState;  // lives as long as the process
  return *state;
}

void WorkspaceVisibilityState::setActiveTab(NativeTab tab) {
  if (activeTab_ == tab) return;
  activeTab_ = tab;
  emit activeTabChanged(tab);
}
