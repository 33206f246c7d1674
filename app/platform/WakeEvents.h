#pragma once

#include <QObject>

// The machine woke from sleep.
class WakeEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~WakeEvents() override = default;

 signals:
  void woke();
};
