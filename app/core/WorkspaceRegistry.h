#pragma once

#include "core/WorkspaceContext.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

// How each tab's workspace comes to be. A module registers its tab's entry once, before the
// main window opens, from its own registration function; main() calls every module's function
// in one place. A tab without an entry shows a placeholder page titled with the tab's title.
//
//   void registerCullWorkspace(WorkspaceRegistry& registry) {
//     registry.registerWorkspace(NativeTab::cull, {
//         .build = [](WorkspaceContext& c) -> QWidget* { return new NativeCullView(cullStore(c)); },
//         .load = [](WorkspaceContext& c) { cullStore(c).loadOverviewIfNeeded(); },
//         .ready = [](WorkspaceContext& c) { cullStore(c).loadOverviewIfNeeded(); },
//     });
//   }
//
// Header-only and free of widget code, so every workspace module can register.
class WorkspaceRegistry {
 public:
  struct Entry {
    // Builds the tab's page, once per workspace deck. Empty: the placeholder page.
    std::function<QWidget*(WorkspaceContext&)> build;
    // Runs every time the tab is selected (after the tab is in front), to start its store's
    // first load; the stores' load-if-needed calls make repeats cheap.
    std::function<void(WorkspaceContext&)> load;
    // Runs every time the core service becomes ready, whichever tab is in front.
    std::function<void(WorkspaceContext&)> ready;
    // The detail column's subtitle while the tab is in front. Empty: the shell's own rule.
    std::function<QString(WorkspaceContext&)> subtitle;
  };

  static WorkspaceRegistry& shared() {
    static WorkspaceRegistry registry;
    return registry;
  }

  // Replaces the tab's entry.
  void registerWorkspace(NativeTab tab, Entry entry) { entries_[index(tab)] = std::move(entry); }
  const Entry& entry(NativeTab tab) const { return entries_[index(tab)]; }
  bool hasWorkspace(NativeTab tab) const { return static_cast<bool>(entry(tab).build); }

 private:
  static size_t index(NativeTab tab) { return static_cast<size_t>(tab); }
  std::array<Entry, 9> entries_;
};
