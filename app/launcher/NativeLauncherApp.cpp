#include "NativeLauncherApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace {

// The keys of an entry's [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString& path) {
  QHash<QString, QString> values;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (inEntry && eq > 0 && !values.contains(line.left(eq).trimmed())) {
      values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
  }
  return values;
}

// The entry's display name: Name[zh_CN], Name[zh], Name.
QString desktopEntryName(const QString& path) {
  const QHash<QString, QString> entry = desktopEntry(path);
  for (const char* key : {"Name[zh_CN]", "Name[zh]", "Name"}) {
    if (const QString value = entry.value(QString::fromLatin1(key)); !value.isEmpty()) return value;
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

QString NativeLauncherApp::iconName() const { return desktopEntry(resolvedBundlePath()).value(QStringLiteral("Icon")); }

QColor NativeLauncherApp::color() const { return colorFromHex(themeColor).value_or(QColor(0, 122, 255)); }
