#include "WorkspaceRegistry.h"

#include "WorkspacePlaceholderPage.h"

WorkspaceRegistry& WorkspaceRegistry::shared() {
  static WorkspaceRegistry registry;
  return registry;
}

WorkspaceRegistry::WorkspaceRegistry() {
  for (NativeTab tab : NativeTabs::allCases()) {
    entries_[static_cast<size_t>(tab)].build = [tab](WorkspaceContext&) { return new WorkspacePlaceholderPage(tab); };
  }
}

void WorkspaceRegistry::registerWorkspace(NativeTab tab, Entry entry) {
  entries_[static_cast<size_t>(tab)] = std::move(entry);
}

QWidget* WorkspaceRegistry::build(NativeTab tab, WorkspaceContext& context) const {
  return entry(tab).build(context);
}

void WorkspaceRegistry::load(NativeTab tab, WorkspaceContext& context) const {
  if (const auto& hook = entry(tab).load) hook(context);
}
