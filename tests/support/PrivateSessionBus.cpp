/*
 * Runs dbus-daemon as a child process on a temporary configuration and hands out named connections
 * to it. start() comes before connect(), which uses the address read there.
 */
#include "PrivateSessionBus.h"

#include "EventLoop.h"

using namespace std::chrono_literals;

PrivateSessionBus::~PrivateSessionBus() {
  // Qt holds named connections in a process-wide table, so each name is released here.
  for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  daemon_.terminate();
  daemon_.waitForFinished(3000);
}

bool PrivateSessionBus::start() {
  if (!config_.open()) return false;
  config_.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
  // The daemon opens this file by name from another process, so buffered text must be written out
  // first.
  config_.flush();
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  // Without forking, the daemon stays the process that terminate() reaches.
  daemon_.setArguments({QStringLiteral("--config-file=") + config_.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted() || !runUntil([&] { return daemon_.canReadLine(); }, 5s)) return false;
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  return !address_.isEmpty();
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
  names_ << name;
  return QDBusConnection::connectToBus(address_, name);
}
