#include "DesktopEntryLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace {

// The [Desktop Entry] group's value of a key, string escapes undone.
QString entryValue(const QString& desktopFile, const QString& key) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inEntry || eq < 0 || line.left(eq).trimmed() != key) continue;
    const QString raw = line.mid(eq + 1).trimmed();
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const QChar next = raw[++i];
      if (next == QLatin1Char('s')) {
        value += QLatin1Char(' ');
      } else if (next == QLatin1Char('n')) {
        value += QLatin1Char('\n');
      } else if (next == QLatin1Char('t')) {
        value += QLatin1Char('\t');
      } else if (next == QLatin1Char('r')) {
        value += QLatin1Char('\r');
      } else if (next == QLatin1Char('\\')) {
        value += QLatin1Char('\\');
      } else {
        value += QLatin1Char('\\');  // not a string escape: left for the quoting rules
        value += next;
      }
    }
    return value;
  }
  return {};
}

// Splits an Exec value into arguments: blanks part them, double quotes group them, and
// inside quotes a backslash escapes '"', '`', '$' and '\'.
QStringList splitExec(const QString& exec, bool& ok) {
  QStringList args;
  QString current;
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      any = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (any || !current.isEmpty()) args << current;
      current.clear();
      any = false;
    } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
      current += exec[++i];
    } else {
      current += c;
    }
  }
  ok = !quoted;
  if (any || !current.isEmpty()) args << current;
  return args;
}

}  // namespace

QString DesktopEntryLauncher::value(const QString& desktopFile, const QString& key) { return entryValue(desktopFile, key); }

QStringList DesktopEntryLauncher::applicationFolders() {
  return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool DesktopEntryLauncher::isInstalledEntry(const QString& desktopFile) {
  const QFileInfo info(desktopFile);
  if (info.suffix() != QLatin1String("desktop") || !info.isFile()) return false;
  const QString real = info.canonicalFilePath();
  for (const QString& folder : applicationFolders()) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/'))) return true;
  }
  return false;
}

QStringList DesktopEntryLauncher::command(const QString& desktopFile, const QStringList& files) {
  if (entryValue(desktopFile, QStringLiteral("Type")) != QLatin1String("Application")) return {};
  bool ok = false;
  const QStringList parts = splitExec(entryValue(desktopFile, QStringLiteral("Exec")), ok);
  if (!ok || parts.isEmpty()) return {};
  QStringList urls;
  for (const QString& f : files) urls << QUrl::fromLocalFile(f).toString();
  QStringList args;
  for (const QString& part : parts) {
    // A code standing alone may become several arguments or none; inside an argument it
    // stands for the first file.
    if (part == QLatin1String("%F")) {
      args << files;
    } else if (part == QLatin1String("%U")) {
      args << urls;
    } else if (part == QLatin1String("%f") || part == QLatin1String("%u")) {
      if (!files.isEmpty()) args << (part == QLatin1String("%f") ? files.first() : urls.first());
    } else if (part == QLatin1String("%i") || part == QLatin1String("%c") || part == QLatin1String("%k")) {
      // Icon, name and entry file: not needed to open files.
    } else {
      QString arg;
      for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != QLatin1Char('%') || i + 1 == part.size()) {
          arg += part[i];
          continue;
        }
        const QChar code = part[++i];
        if (code == QLatin1Char('%'))
          arg += QLatin1Char('%');
        else if ((code == QLatin1Char('f') || code == QLatin1Char('F')) && !files.isEmpty())
          arg += files.first();
        else if ((code == QLatin1Char('u') || code == QLatin1Char('U')) && !urls.isEmpty())
          arg += urls.first();
        // Other and deprecated codes are dropped.
      }
      args << arg;
    }
  }
  return args;
}

bool DesktopEntryLauncher::open(const QString& desktopFile, const QStringList& files) {
  if (!isInstalledEntry(desktopFile)) return false;
  QStringList args = command(desktopFile, files);
  if (args.isEmpty()) return false;
  const QString program = args.takeFirst();
  const QString executable = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
  if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) return false;
  return QProcess::startDetached(executable, args, QDir::homePath());
}
