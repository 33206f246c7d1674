/*
 * Sorts paths into volumes and folders so that work on them can be limited and skipped by group.
 * An actual mount point decides first; without one, the path's leading components do.
 */
#include "BurstVolumePaths.h"

#include "platform/MountTable.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The added slash matches whole components only, so "/private/tmpfoo" is not under "/private/tmp".
// An empty result means no match.
QString replacePrefix(const QString& path, const QString& from, const QString& to) {
  if (path == from) return to;
  if (path.startsWith(from + QLatin1Char('/'))) return to + path.mid(from.size());
  return {};
}

// Path components after the root: "/a/b/c.jpg" → a, b, c.jpg.
QStringList components(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

}  // namespace

QString BurstVolumePaths::normalizeSystemPrefix(const QString& path) {
  for (const auto& [from, to] : {std::pair{QStringLiteral("/private/tmp"), QStringLiteral("/tmp")},
                                 std::pair{QStringLiteral("/private/var"), QStringLiteral("/var")}}) {
    const QString replaced = replacePrefix(path, from, to);
    if (!replaced.isEmpty()) return replaced;
  }
  return path;
}

BurstVolumePaths::Bucket BurstVolumePaths::volumeBucket(const QString& path) {
  const QString normalized = normalizeSystemPrefix(path);
  return volumeBucket(path, QFile::decodeName(MountTable::externalMountPointOf(QFile::encodeName(normalized))));
}

BurstVolumePaths::Bucket BurstVolumePaths::volumeBucket(const QString& path, const QString& externalMountPoint) {
  const QString normalized = normalizeSystemPrefix(path);
  // A known mount point outranks the path's spelling.
  if (!externalMountPoint.isEmpty()) return {externalMountPoint, true};
  const QStringList parts = components(normalized);
  // The first n components as an absolute path: first(2) of "/a/b/c.jpg" is "/a/b".
  const auto first = [&](int n) { return QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/')); };
  const QString top = parts.value(0);
  // Where drives and cards are mounted, also while they are not (an unplugged card).
  if (top == QLatin1String("Volumes") && parts.size() > 1) return {first(2), true};
  if (top == QLatin1String("mnt") && parts.size() > 1) return {first(2), true};
  // One level deeper than "/mnt": "/media/u/card/x.jpg" belongs to "/media/u/card".
  if (top == QLatin1String("media") && parts.size() > 2) return {first(3), true};
  if (top == QLatin1String("run") && parts.value(1) == QLatin1String("media") && parts.size() > 3) return {first(4), true};
  if (top == QLatin1String("tmp")) return {QStringLiteral("/tmp"), false};
  // A user's top folder, such as ~/Pictures.
  if ((top == QLatin1String("Users") || top == QLatin1String("home")) && parts.size() > 2) return {first(3), false};
  // Too short for two components: "/a.jpg" is its own domain, and an empty path counts as "/".
  if (parts.size() < 2) return {normalized.isEmpty() ? QStringLiteral("/") : normalized, false};
  return {first(2), false};
}

QString BurstVolumePaths::circuit(const QString& path, const Bucket& bucket) {
  if (bucket.isExternalVolume) return bucket.domain;
  // The parent folder in normalized spelling, so "/private/tmp/a/x.jpg" and "/tmp/a/y.jpg" share
  // the key "/tmp/a".
  return normalizeSystemPrefix(QFileInfo(path).path());
}
