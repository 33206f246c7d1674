#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Sending a file to a device nearby with what the desktop has for it: KDE Connect, GNOME's
// Bluetooth sender or KDE's; the wheel offers it as 发送到附近设备.
class NearbyShare {
 public:
  // The program and its arguments that would send the file; none when no helper is installed.
  static std::optional<QStringList> command(const QString& path);
  static bool isAvailable() { return command(QStringLiteral("/")).has_value(); }
  // Starts the helper detached; false when none is installed or it did not start.
  static bool send(const QString& path);
};
