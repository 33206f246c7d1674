#pragma once

#include <QIcon>
#include <QString>

#include <optional>

struct NativeLauncherApp;

// The icon an application is shown with, as the desktop's icon theme has it. An entry whose
// icon the theme lacks (or that names none) gets the generic application symbol, never the
// theme's own "missing image" glyph; only a record without an installed entry has no icon.
class LauncherAppIcon {
 public:
  // None: no installed entry (the tile then shows its abbreviation on its colour).
  static std::optional<QIcon> of(const NativeLauncherApp& app);
  // The icon an entry's Icon key names (a theme name or an image file), or none.
  static std::optional<QIcon> named(const QString& iconName);
  // The symbol that stands for an application without an icon of its own.
  static QIcon generic();
};
