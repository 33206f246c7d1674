#include "Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString envPath(const char* name) {
  const QString value = qEnvironmentVariable(name);
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

}  // namespace

QString Paths::home() { return QDir::homePath(); }

QString Paths::abbreviatingHome(const QString& path, const QString& homeFolder) {
  QString homeDir = homeFolder;
  while (homeDir.size() > 1 && homeDir.endsWith(QLatin1Char('/'))) homeDir.chop(1);
  if (homeDir.isEmpty() || homeDir == QLatin1String("/")) return path;
  if (path == homeDir) return QStringLiteral("~");
  if (path.startsWith(homeDir + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(homeDir.size());
  return path;
}

QString Paths::xdg(const char* variable, const char* fallbackUnderHome) {
  const QString base = envPath(variable);
  return base.isEmpty() ? home() + QLatin1Char('/') + QLatin1String(fallbackUnderHome) : base;
}

QString Paths::dataDir() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Orvane"); }
QString Paths::logDir() { return xdg("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Orvane"); }
QString Paths::cacheDir() { return xdg("XDG_CACHE_HOME", ".cache") + QStringLiteral("/Orvane"); }
QString Paths::coldCacheDir() { return dataDir() + QStringLiteral("/ColdCache"); }
QString Paths::serviceLogFile() { return logDir() + QStringLiteral("/OrvaneNative.log"); }

QString Paths::serviceDataDir() {
  const QString overridden = envPath("ORVANE_CORE_DATA_DIR");
  return overridden.isEmpty() ? xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/orvane-core") : overridden;
}

QString Paths::serviceTokenFile() { return serviceDataDir() + QStringLiteral("/access-token"); }

QString Paths::resourcesDir() {
  const QString appDir = QCoreApplication::applicationDirPath();
  if (appDir.isEmpty()) return {};
  return QDir::cleanPath(appDir + QStringLiteral("/../share/orvane"));
}

QString Paths::serviceExecutable() {
  const QString resources = resourcesDir();
  return resources.isEmpty() ? QString() : resources + QStringLiteral("/orvane-core");
}
