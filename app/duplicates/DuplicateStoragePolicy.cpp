#include "DuplicateStoragePolicy.h"

#include "platform/MountTable.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {

const QString kLocal = QStringLiteral("本机");

QStringList components(QStringView rest) {
  QStringList parts;
  for (const QStringView part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) parts << part.toString();
  return parts;
}

bool liesIn(const QString& path, const QString& folder) {
  return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// The user volumes mounted now, read again when the copy is older than a couple of seconds:
// tiles ask for every copy they show.
QStringList currentMountPoints() {
  static QMutex mutex;
  static QElapsedTimer age;
  static QStringList points;
  const QMutexLocker lock(&mutex);
  constexpr qint64 kMaxAgeMs = 2000;
  if (!age.isValid() || age.elapsed() > kMaxAgeMs) {
    points = MountTable::mountPoints();
    age.start();
  }
  return points;
}

}  // namespace

ServiceHttp::Query DuplicateStoragePolicy::queryItems() const {
  return {{QStringLiteral("scope"), rawValue(scope)},
          {QStringLiteral("protect_external_backups"), protectExternalBackups ? QStringLiteral("true") : QStringLiteral("false")}};
}

const std::array<DuplicateStoragePolicy::Scope, 2>& DuplicateStoragePolicy::allScopes() {
  static const std::array<Scope, 2> scopes{Scope::local, Scope::all};
  return scopes;
}

QString DuplicateStoragePolicy::rawValue(Scope scope) {
  return scope == Scope::local ? QStringLiteral("local") : QStringLiteral("all");
}

std::optional<DuplicateStoragePolicy::Scope> DuplicateStoragePolicy::scopeFromRawValue(const QString& raw) {
  if (raw == QLatin1String("local")) return Scope::local;
  if (raw == QLatin1String("all")) return Scope::all;
  return std::nullopt;
}

QString DuplicateStoragePolicy::title(Scope scope) {
  return scope == Scope::local ? QStringLiteral("仅本机") : QStringLiteral("本机与外接硬盘");
}

QString DuplicateStoragePolicy::sourceLabel(const QString& path) {
  return sourceLabel(path, currentMountPoints());
}

QString DuplicateStoragePolicy::sourceLabel(const QString& path, const QStringList& mountPoints) {
  const QString* deepest = nullptr;
  for (const QString& point : mountPoints) {
    const bool userVolume = point.startsWith(QLatin1String("/media/")) || point.startsWith(QLatin1String("/run/media/")) ||
                            point.startsWith(QLatin1String("/mnt/"));
    if (userVolume && liesIn(path, point) && (!deepest || point.size() > deepest->size())) deepest = &point;
  }
  if (deepest) {
    const QStringList parts = components(*deepest);
    if (!parts.isEmpty()) return parts.last();
  }
  return kLocal;
}
