#include "NativeLauncherApp.h"

#include "platform/DesktopEntryLauncher.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The entry's display name: Name[zh_CN], Name[zh], Name.
QString desktopEntryName(const QString& path) {
  for (const char* key : {"Name[zh_CN]", "Name[zh]", "Name"}) {
    if (const QString value = DesktopEntryLauncher::value(path, QString::fromLatin1(key)); !value.isEmpty()) return value;
  }
  return {};
}

}  // namespace

QString NativeLauncherApp::standardizedPath(const QString& path) { return QDir::cleanPath(path); }

NativeLauncherApp NativeLauncherApp::fromApplicationPath(const QString& path) {
  const QString standard = standardizedPath(path);
  QString name = desktopEntryName(standard);
  if (name.isEmpty()) name = QFileInfo(standard).fileName();
  name.remove(QStringLiteral(".desktop"));
  NativeLauncherApp app;
  app.id = standard;
  app.name = name;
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
  if (!ok || hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return std::nullopt;
  return QColor::fromRgbF(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0);
}

QString NativeLauncherApp::iconName() const {
  return DesktopEntryLauncher::value(resolvedBundlePath(), QStringLiteral("Icon"));
}

QColor NativeLauncherApp::color() const { return colorFromHex(themeColor).value_or(QColor(0, 122, 255)); }
