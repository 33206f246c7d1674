#pragma once

#include <QString>

#include <optional>

// What a desktop entry says about its application, read by GLib's key-file parser: the name
// in Chinese (Name[zh_CN], else Name[zh], else Name) and its Icon (a theme icon name or an
// absolute file).
struct DesktopEntryInfo {
  QString name;
  QString icon;

  // None when the file is no readable key file.
  static std::optional<DesktopEntryInfo> read(const QString& desktopFile);
};
