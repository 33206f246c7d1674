/*
 * Builds a launcher record from an application's path and works out its tile colour and icon. The
 * path is cleaned before each desktop lookup, so a record's id, bundle path and lookups agree on
 * one spelling.
 */
#include "NativeLauncherApp.h"

#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFileInfo>

QString NativeLauncherApp::standardizedPath(const QString& path) { return QDir::cleanPath(path); }

NativeLauncherApp NativeLauncherApp::fromApplicationPath(const QString& path) {
  const QString standard = standardizedPath(path);
  const auto installed = DesktopApplications::installed(standard);
  QString name = installed ? installed->name : QString();
  if (name.isEmpty()) name = QFileInfo(standard).fileName();
  name.remove(QStringLiteral(".desktop"));
  NativeLauncherApp app;
  app.id = standard;
  app.name = name;
  // A name under four characters is its own label and a longer one is cut to two: "Vim" stays
  // "Vim", "Gimp" becomes "Gi".
  app.abbr = name.size() < 4 ? name : name.left(2);
  app.bundlePath = standard;
  return app;
}

std::optional<QColor> NativeLauncherApp::colorFromHex(const QString& text) {
  QString hex = text.trimmed();
  hex.remove(QLatin1Char('#'));
  if (hex.size() != 6) return std::nullopt;
  bool ok = false;
  const qint64 value = hex.toLongLong(&ok, 16);
  // Base 16 parsing accepts a "0x" prefix, so six characters such as "0x12AB" would otherwise pass
  // as a colour.
  if (!ok || hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return std::nullopt;
  return QColor::fromRgbF(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0);
}

QString NativeLauncherApp::iconName() const {
  const auto installed = DesktopApplications::installed(resolvedBundlePath());
  return installed ? installed->icon : QString();
}

QColor NativeLauncherApp::color() const { return colorFromHex(themeColor).value_or(QColor(0, 122, 255)); }
