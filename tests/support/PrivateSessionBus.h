#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// A session bus of a test's own: dbus-daemon on a socket of its own, with no services it could
// start (a test never launches a desktop program), stopped (and every connection made through
// this closed) when it goes.
class PrivateSessionBus {
 public:
  ~PrivateSessionBus();
  // False when dbus-daemon is missing or did not say its address.
  bool start();
  // A named connection to the bus.
  QDBusConnection connect(const QString& name);
  const QString& address() const { return address_; }

 private:
  QTemporaryFile config_;
  QProcess daemon_;
  QString address_;
  QStringList names_;
};
