/*
 * Answers questions about a group as a whole from its photos: which one stands for it, how far the
 * user got, whether AI review is due, and the verdict counts as text. Nothing is cached, so a
 * changed flag or verdict shows on the next call.
 */
#include "CullGroup.h"

#include <QStringList>

const CullPhoto* CullGroup::bestPhoto() const {
  if (photos.empty()) return nullptr;
  if (const CullPhoto* named = photo(bestPath)) return named;
  return &photos.front();
}

const CullPhoto* CullGroup::photo(const QString& path) const {
  for (const CullPhoto& p : photos) {
    if (p.path == path) return &p;
  }
  return nullptr;
}

// A reject returns at once and so outranks a pick wherever either stands; pick and none together
// give picked. A rating above 0 counts as reviewed, and so does an empty group.
CullFlagState CullGroup::flagState() const {
  bool picked = false;
  bool unreviewed = false;
  for (const CullPhoto& p : photos) {
    if (p.flag == QLatin1String("reject")) return CullFlagState::rejected;
    if (p.flag == QLatin1String("pick")) picked = true;
    if (p.flag == QLatin1String("none") && p.rating <= 0) unreviewed = true;
  }
  if (picked) return CullFlagState::picked;
  return unreviewed ? CullFlagState::unreviewed : CullFlagState::reviewed;
}

bool CullGroup::needsAIReview() const {
  // Without an analysis a single frame needs no review.
  if (!analysis) return photos.size() > 1;
  for (const CullPhoto& p : photos) {
    if (!p.analysisMetrics || p.aiVerdict() == CullAIVerdict::cantTell) return true;
  }
  return false;
}

QString CullGroup::aiSummary() const {
  if (!analysis) return QStringLiteral("AI 未复核");
  int select = 0, alternative = 0, cantTell = 0, reject = 0;
  for (const CullPhoto& p : photos) {
    switch (p.aiVerdict()) {
      case CullAIVerdict::select:
        ++select;
        break;
      case CullAIVerdict::alternative:
        ++alternative;
        break;
      case CullAIVerdict::cantTell:
        ++cantTell;
        break;
      case CullAIVerdict::reject:
        ++reject;
        break;
      case CullAIVerdict::unanalyzed:
        break;
    }
  }
  // Shown even at 0; unanalyzed photos are counted nowhere.
  QStringList parts{QStringLiteral("%1 建议保留").arg(select)};
  if (alternative > 0) parts << QStringLiteral("%1 备选").arg(alternative);
  if (cantTell > 0) parts << QStringLiteral("%1 待确认").arg(cantTell);
  if (reject > 0) parts << QStringLiteral("%1 建议淘汰").arg(reject);
  return parts.join(QStringLiteral(" · "));
}
