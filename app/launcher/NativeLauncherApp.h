#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// One quick application of the app wheel, as the service lists it. bundlePath is the
// application's desktop entry file; two records name one application when their
// standardized paths are equal.
struct NativeLauncherApp {
  static inline const QString kDefaultThemeColor = QStringLiteral("#FF9500");

  QString id;
  QString name;
  QString abbr;
  QString bundlePath;
  QString themeColor = kDefaultThemeColor;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("name", name);
    f.required("abbr", abbr);
    f.required("bundlePath", bundlePath);
    f.required("themeColor", themeColor);
  }

  // The tile colour without an icon; the desktop's blue when themeColor does not parse.
  QColor color() const;
  QString resolvedBundlePath() const { return standardizedPath(bundlePath); }

  // "#RRGGBB" (the "#" anywhere, white space around): exactly six hexadecimal digits, an
  // optional sign before them; anything else is no colour.
  static std::optional<QColor> colorFromHex(const QString& text);
  // Absolute with "." and ".." resolved and separators single; links are not followed.
  static QString standardizedPath(const QString& path);
  // The whole name below four characters, else its first two.
  static QString abbreviation(const QString& name);
  // A record for an application's desktop entry on disk: its Chinese name, else the file's
  // name without ".desktop".
  static NativeLauncherApp fromDesktopEntry(const QString& path);

  bool operator==(const NativeLauncherApp&) const = default;
};

// The reply of "api/macos/apps".
struct NativeLauncherAppsResponse {
  std::vector<NativeLauncherApp> apps;

  template <class F>
  void fields(F& f) {
    f.required("apps", apps);
  }
};
