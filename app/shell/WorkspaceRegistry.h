#pragma once

#include "WorkspaceContext.h"

#include <QWidget>

#include <array>
#include <functional>

// How each tab's workspace comes to be: a factory for its page, built once per deck, and a
// hook run every time the tab is selected (to start the store's first load; the stores'
// load-if-needed calls make repeats cheap). Every tab starts with a placeholder page; the
// module of a workspace registers its own entry before the main window opens.
class WorkspaceRegistry {
 public:
  struct Entry {
    std::function<QWidget*(WorkspaceContext&)> build;
    std::function<void(WorkspaceContext&)> load;  // optional
  };

  static WorkspaceRegistry& shared();
  WorkspaceRegistry();

  void registerWorkspace(NativeTab tab, Entry entry);
  const Entry& entry(NativeTab tab) const { return entries_[static_cast<size_t>(tab)]; }

  QWidget* build(NativeTab tab, WorkspaceContext& context) const;
  void load(NativeTab tab, WorkspaceContext& context) const;

 private:
  std::array<Entry, 9> entries_;
};
