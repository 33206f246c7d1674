#pragma once

#include "core/NativeTab.h"

#include <QString>

// Which workspaces' tours were finished, kept in the preferences, so a finished tour is not
// offered again until the progress is reset.
class TabTourProgress {
 public:
  // "OrvaneTabTour.v3.<tab>", for the review deck "OrvaneTabTour.v4.review" (its tour was rewritten).
  static QString key(NativeTab tab);
  static bool hasSeen(NativeTab tab);
  static void markSeen(NativeTab tab);
  // Forgets one workspace's finished tour.
  static void reset(NativeTab tab);
  // Forgets every finished tour; whoever resets tells the window ("OrvaneTabTourReset").
  static void resetAll();
};
