#include "NativeLauncherApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The entry's display name: Name[zh_CN], Name[zh], Name of its [Desktop Entry] group.
QString desktopEntryName(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  bool inEntry = false;
  QString zhCN, zh, plain;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("Name[zh_CN]")) zhCN = value;
    if (key == QLatin1String("Name[zh]")) zh = value;
    if (key == QLatin1String("Name")) plain = value;
  }
  return !zhCN.isEmpty() ? zhCN : !zh.isEmpty() ? zh : plain;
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

QColor NativeLauncherApp::color() const { return colorFromHex(themeColor).value_or(QColor(0, 122, 255)); }
