#pragma once

#include "core/NativeTab.h"

#include <QList>
#include <QString>

#include <functional>

// The in-page tour of each workspace, its steps by tab. No tour is written yet, so every tab
// has none, and a tab without steps starts no tour; the tours replace the source when they come.
class TabTourCatalog {
 public:
  struct Step {
    QString anchorId;  // the view the step points at
    QString title;
    QString message;
  };
  using Source = std::function<QList<Step>(NativeTab)>;

  static QList<Step> steps(NativeTab tab);
  // Empty: the empty catalogue again.
  static void setSource(Source source);
};
