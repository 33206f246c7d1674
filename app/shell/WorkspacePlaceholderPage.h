#pragma once

#include "core/NativeTab.h"

#include <QWidget>

// The page of a workspace whose module is not part of the program yet: its header and a
// note, so that routing and the deck work for every tab.
class WorkspacePlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  explicit WorkspacePlaceholderPage(NativeTab tab, QWidget* parent = nullptr);
  NativeTab tab() const { return tab_; }

 private:
  NativeTab tab_;
};
