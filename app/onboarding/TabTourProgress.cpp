#include "TabTourProgress.h"

#include "core/Settings.h"

QString TabTourProgress::key(NativeTab tab) {
  if (tab == NativeTab::review) return QStringLiteral("OrvaneTabTour.v4.review");
  return QStringLiteral("OrvaneTabTour.v3.") + NativeTabs::rawValue(tab);
}

bool TabTourProgress::hasSeen(NativeTab tab) { return Settings::shared().boolValue(key(tab), false); }

void TabTourProgress::markSeen(NativeTab tab) { Settings::shared().setValue(key(tab), true); }

void TabTourProgress::reset(NativeTab tab) { Settings::shared().remove(key(tab)); }

void TabTourProgress::resetAll() {
  for (NativeTab tab : NativeTabs::allCases()) reset(tab);
}
