#pragma once

class WorkspaceRegistry;

// The operation history sheet, the capture-time sheet and the toolbar's task center, registered
// with the window.
class NativeHistoryModule {
 public:
  static void registerModule(WorkspaceRegistry& registry);
};
