#pragma once

#include "core/NativeTab.h"

#include <QList>
#include <QString>

#include <functional>

// The in-page tour of each workspace, its steps by tab: which anchored view each step
// spotlights, how, where its bubble prefers to stand, and what it says.
class TabTourCatalog {
 public:
  // A tight spotlight round one control, or a large one over a working area with the bubble
  // inside it.
  struct Spotlight {
    enum class Kind { control, workspaceArea };
    Kind kind = Kind::control;
    qreal cornerRadius = 10;
    bool capsule = false;  // fully rounded ends
    static Spotlight area() { return {Kind::workspaceArea, 14, false}; }
  };
  enum class Placement { automatic, right, top, bottom };

  struct Step {
    QString anchorId;  // the view the step points at
    QString title;
    QString message;
    QString icon;
    Spotlight spotlight;
    Placement placement = Placement::automatic;
  };
  using Source = std::function<QList<Step>(NativeTab)>;

  static QList<Step> steps(NativeTab tab);
  // Tests replace the tours; an empty source restores the program's own.
  static void setSource(Source source);
  // The program's own tours.
  static const QList<Step>& builtIn(NativeTab tab);
};
