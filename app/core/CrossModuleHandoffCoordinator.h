#pragma once

#include "Clock.h"
#include "Handoff.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <map>
#include <optional>

// Carries photo sets between workspaces. A sender dispatches paths; the coordinator keeps
// them under a fresh token (the 16 newest sets at most), makes the token its target's
// active hand-off and asks the shell for the target's tab. The portfolio export has no
// tab: its token opens the export sheet instead. Main thread only; nothing is persisted.
class CrossModuleHandoffCoordinator : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxStoredSets = 16;

  explicit CrossModuleHandoffCoordinator(Clock& clock = Clock::system(), QObject* parent = nullptr);
  static CrossModuleHandoffCoordinator& shared();

  // Paths are trimmed, blanks dropped and repeats removed (first seen wins); nothing at all
  // happens when none is left. An empty label takes the source's title.
  void dispatch(HandoffSource source, HandoffTarget target, const QString& label, const QStringList& paths);
  // The stored paths of a token id; empty once cleared or evicted.
  QStringList paths(const QUuid& id) const;
  std::optional<HandoffToken> token(HandoffTarget target) const;
  const std::map<HandoffTarget, HandoffToken>& activeHandoffs() const { return activeHandoffs_; }
  const std::optional<HandoffToken>& portfolioSheetToken() const { return portfolioSheetToken_; }
  void clear(HandoffTarget target);
  void closePortfolioSheet();

  static QStringList cleanedPaths(const QStringList& paths);

 signals:
  void activeHandoffsChanged();
  void portfolioSheetTokenChanged();

 private:
  Clock& clock_;
  std::map<HandoffTarget, HandoffToken> activeHandoffs_;
  std::optional<HandoffToken> portfolioSheetToken_;
  QHash<QUuid, QStringList> payloadPaths_;
  QList<QUuid> payloadOrder_;  // oldest first
};
