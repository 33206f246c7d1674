#pragma once

#include <QString>

#include <optional>

// The name a desktop entry gives its application in Chinese: Name[zh_CN], else Name[zh],
// else Name, read by GLib's key-file parser. None when the file is no readable entry.
class DesktopEntryName {
 public:
  static std::optional<QString> read(const QString& desktopFile);
};
