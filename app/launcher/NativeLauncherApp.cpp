#include "NativeLauncherApp.h"

#include "platform/DesktopEntryInfo.h"

#include <QDir>
#include <QFileInfo>

QColor NativeLauncherApp::color() const {
  // The desktop's blue, as the tiles' fallback.
  return colorFromHex(themeColor).value_or(QColor::fromRgbF(0.0f, 0.478f, 1.0f));
}

std::optional<QColor> NativeLauncherApp::colorFromHex(const QString& text) {
  QString digits = text.trimmed();
  digits.remove(QLatin1Char('#'));
  if (digits.size() != 6) return std::nullopt;
  bool ok = false;
  // Base 16 with an optional sign, and no "0x" (six characters leave no room for one anyway).
  const qint64 value = digits.toLongLong(&ok, 16);
  if (!ok || digits.contains(QLatin1Char('x'), Qt::CaseInsensitive)) return std::nullopt;
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
  return QColor::fromRgbF(channel(16), channel(8), channel(0), 1.0f);
}

QString NativeLauncherApp::standardizedPath(const QString& path) {
  if (path.isEmpty()) return {};
  return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString NativeLauncherApp::abbreviation(const QString& name) {
  const QList<uint> characters = name.toUcs4();
  if (characters.size() < 4) return name;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), 2);
}

NativeLauncherApp NativeLauncherApp::fromDesktopEntry(const QString& path) {
  const QString standardized = standardizedPath(path);
  const std::optional<DesktopEntryInfo> info = DesktopEntryInfo::read(standardized);
  QString name = info && !info->name.isEmpty() ? info->name : QFileInfo(standardized).fileName();
  name.remove(QStringLiteral(".desktop"));
  return {standardized, name, abbreviation(name), standardized, kDefaultThemeColor};
}
