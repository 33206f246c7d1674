/*
 * Passes a set of file paths from one module to another. Dispatch stores the cleaned paths under a
 * fresh id and publishes a token carrying that id, either as the target's active handoff with a
 * tab request, or as the portfolio sheet's token. The receiver exchanges the id for the paths, and
 * clear or closePortfolioSheet drops both.
 */
#include "CrossModuleHandoffCoordinator.h"

#include "NotificationHub.h"

#include <QSet>

CrossModuleHandoffCoordinator::CrossModuleHandoffCoordinator(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {}

CrossModuleHandoffCoordinator& CrossModuleHandoffCoordinator::shared() {
  static auto* coordinator = new CrossModuleHandoffCoordinator;
  return *coordinator;
}

// Trims, then drops blanks and repeats, keeping first-seen order: " /a ", "/b", "/a" gives "/a",
// "/b".
QStringList CrossModuleHandoffCoordinator::cleanedPaths(const QStringList& paths) {
  QStringList cleaned;
  QSet<QString> seen;
  for (const QString& path : paths) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
    seen.insert(trimmed);
    cleaned.append(trimmed);
  }
  return cleaned;
}

void CrossModuleHandoffCoordinator::dispatch(HandoffSource source, HandoffTarget target, const QString& label,
                                             const QStringList& paths) {
  const QStringList cleaned = cleanedPaths(paths);
  if (cleaned.isEmpty()) return;
  const QUuid id = QUuid::createUuid();
  payloadPaths_.insert(id, cleaned);
  payloadOrder_.append(id);
  // The oldest set goes first; its token may outlive it, and paths then returns an empty list for
  // that id.
  if (payloadOrder_.size() > kMaxStoredSets) payloadPaths_.remove(payloadOrder_.takeFirst());

  const HandoffToken token{id,
                           source,
                           target,
                           qint64(cleaned.size()),
                           label.isEmpty() ? HandoffSources::title(source) : label,
                           clock_.wallNow()};
  const auto tab = HandoffTargets::nativeTab(target);
  // A target without a tab of its own is shown through the portfolio sheet.
  if (!tab) {
    portfolioSheetToken_ = token;
    emit portfolioSheetTokenChanged();
    return;
  }
  // Set before the tab request is posted, so whoever reacts to it already finds the token. A newer
  // handoff replaces the target's previous one.
  activeHandoffs_[target] = token;
  emit activeHandoffsChanged();
  NotificationHub::shared().post(Notifications::TabRequested, {{Notifications::TabKey, NativeTabs::rawValue(*tab)}});
}

QStringList CrossModuleHandoffCoordinator::paths(const QUuid& id) const { return payloadPaths_.value(id); }

std::optional<HandoffToken> CrossModuleHandoffCoordinator::token(HandoffTarget target) const {
  const auto it = activeHandoffs_.find(target);
  if (it == activeHandoffs_.end()) return std::nullopt;
  return it->second;
}

void CrossModuleHandoffCoordinator::clear(HandoffTarget target) {
  const auto it = activeHandoffs_.find(target);
  if (it == activeHandoffs_.end()) return;
  payloadPaths_.remove(it->second.id);
  activeHandoffs_.erase(it);
  emit activeHandoffsChanged();
}

void CrossModuleHandoffCoordinator::closePortfolioSheet() {
  if (portfolioSheetToken_) payloadPaths_.remove(portfolioSheetToken_->id);
  portfolioSheetToken_.reset();
  emit portfolioSheetTokenChanged();
}
