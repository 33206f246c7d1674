#include "DistinctFolderLabel.h"

#include <algorithm>
#include <vector>

namespace {

QStringList lastOf(const QStringList& parts, qsizetype n) { return parts.mid(std::max<qsizetype>(0, parts.size() - n)); }

}  // namespace

QString distinctFolderLabel(const QString& folder, const QStringList& others) {
  const QStringList own = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  std::vector<QStringList> rivals;
  for (const QString& other : others) {
    QStringList parts = other.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts != own) rivals.push_back(std::move(parts));
  }
  qsizetype n = 1;
  const auto clashes = [&](qsizetype count) {
    return std::ranges::any_of(rivals, [&](const QStringList& o) { return lastOf(o, count) == lastOf(own, count); });
  };
  while (n < own.size() && clashes(n)) ++n;
  const QString label = lastOf(own, n).join(QLatin1Char('/'));
  return n >= own.size() && clashes(n) ? QLatin1Char('/') + label : label;
}
