#pragma once

#include <QObject>

// What the burst screens' key monitors must know of the window around them: whether the
// bursts tab is the one in front and whether a tab tour runs. The window's modules sit above
// this one, so the application feeds these in (main wires them); until it does, the tab counts
// as in front and no tour runs, and the screens still stand aside while they are hidden.
// Main thread only.
class BurstShortcutConditions : public QObject {
  Q_OBJECT
 public:
  static BurstShortcutConditions& shared();

  bool activeTabIsBursts() const { return activeTabIsBursts_; }
  bool tabTourActive() const { return tabTourActive_; }
  // Each tells observers only of a real change.
  void setActiveTabIsBursts(bool front);
  void setTabTourActive(bool active);
  // Read at every key when the observed flag is off: a tour's overlay may set it before it
  // tells anyone.
  void setTourRuntimeFlag(const bool* flag) { tourRuntimeFlag_ = flag; }
  bool anyTourActive() const { return tabTourActive_ || (tourRuntimeFlag_ && *tourRuntimeFlag_); }

 signals:
  void changed();

 private:
  BurstShortcutConditions() = default;
  bool activeTabIsBursts_ = true;
  bool tabTourActive_ = false;
  const bool* tourRuntimeFlag_ = nullptr;
};
