#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// An application a photo can be opened with: the service's identifier, its name and a short
// label for a tile without an icon, its desktop entry file ("bundle path") and a tile colour.
struct NativeLauncherApp {
  QString id;
  QString name;
  QString abbr;
  QString bundlePath;
  QString themeColor = QStringLiteral("#FF9500");

  bool operator==(const NativeLauncherApp&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("name", name);
    f.required("abbr", abbr);
    f.required("bundlePath", bundlePath);
    f.required("themeColor", themeColor);
  }

  // The record of an application file the service did not report: named after its entry's
  // Name (the Chinese one first), else its file name.
  static NativeLauncherApp fromApplicationPath(const QString& path);
  // The path with "." and ".." resolved and repeated separators removed; links are kept.
  static QString standardizedPath(const QString& path);
  // "#RRGGBB" (white space around it and any "#" ignored); nothing for other forms.
  static std::optional<QColor> colorFromHex(const QString& text);
  // The tile colour, system blue when the text does not parse.
  QColor color() const;
  QString resolvedBundlePath() const { return standardizedPath(bundlePath); }
  // The entry's Icon: a theme icon name or an absolute image path; empty when it names none.
  QString iconName() const;
};

struct NativeLauncherAppsResponse {
  std::vector<NativeLauncherApp> apps;

  template <class F>
  void fields(F& f) {
    f.required("apps", apps);
  }
};
