#pragma once

#include <QObject>

// Whether an in-page tour is shown, for the views that dim or stand aside meanwhile.
class TabTourActivationState : public QObject {
  Q_OBJECT
 public:
  static TabTourActivationState& shared();

  bool isActive() const { return active_; }
  // Tells observers only of a real change.
  void setActive(bool active);

 signals:
  void activeChanged(bool active);

 private:
  TabTourActivationState() = default;
  bool active_ = false;
};
