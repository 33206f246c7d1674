/*
 * Counts a session's photos from its groups and words the window subtitle from a summary, without
 * reading the groups again.
 */
#include "CullSession.h"

#include <algorithm>
#include <cmath>

CullSummary CullSummary::counted(const std::vector<CullGroup>& groups) {
  CullSummary s;
  s.groupCount = static_cast<qint64>(groups.size());
  for (const CullGroup& group : groups) {
    for (const CullPhoto& p : group.photos) {
      ++s.photoCount;
      if (!p.rawPath.isEmpty()) ++s.rawCount;
      // A photo with both a flag and a rating counts once here, so picked, rejected and rated can
      // add up to more than reviewed.
      if (p.flag != QLatin1String("none") || p.rating > 0) ++s.reviewed;
      if (p.flag == QLatin1String("pick")) ++s.picked;
      if (p.flag == QLatin1String("reject")) ++s.rejected;
      if (p.rating > 0) ++s.rated;
    }
  }
  // With 5 of 12 reviewed, remaining is 7 and progress is round(416.67) / 10 = 41.7.
  s.remaining = std::max<qint64>(s.photoCount - s.reviewed, 0);
  // std::round takes halves away from zero.
  s.progress = s.photoCount > 0
                   ? std::round(static_cast<double>(s.reviewed) / static_cast<double>(s.photoCount) * 1000.0) / 10.0
                   : 0.0;
  return s;
}

QString cullWindowSubtitle(const CullSummary* openSession) {
  if (!openSession) return QStringLiteral("选片台 · 键盘过片 · 写入 XMP");
  return QString::number(openSession->reviewed) + QStringLiteral("/") + QString::number(openSession->photoCount) +
         QStringLiteral(" 已审 · 保留 ") + QString::number(openSession->picked);
}
