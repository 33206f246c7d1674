#pragma once

#include "core/NativeTab.h"

#include <QObject>

// Which workspace is in front. Workspaces stay alive in the deck while hidden; those with key
// handling or timed work read this to know whether they are the visible one. Only the root
// view writes it.
class WorkspaceVisibilityState : public QObject {
  Q_OBJECT
 public:
  static WorkspaceVisibilityState& shared();
  WorkspaceVisibilityState() = default;

  NativeTab activeTab() const { return activeTab_; }
  // Tells observers only of a real change.
  void setActiveTab(NativeTab tab);

 signals:
  void activeTabChanged(NativeTab tab);

 private:
  NativeTab activeTab_ = NativeTab::gallery;
};
