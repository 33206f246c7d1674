#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One entry of the pro culling undo stack.
namespace BurstProDecision {

// A frame's kept state changed (toggle or set).
struct ToggleKeep {
  QString groupID;
  QString path;
  bool previousKept = false;
  bool operator==(const ToggleKeep&) const = default;
};

// A frame left the survey pool, and with it the kept set.
struct ExcludeFromSurvey {
  QString groupID;
  QString path;
  bool previousKept = false;
  QStringList previousSurveyPaths;
  std::optional<QString> previousFocused;
  bool operator==(const ExcludeFromSurvey&) const = default;
};

// The candidate became the reference.
struct PromoteReference {
  QString groupID;
  std::optional<QString> previousReference;
  std::optional<QString> previousCandidate;
  QString newReference;
  bool operator==(const PromoteReference&) const = default;
};

// The whole kept set was replaced (cleared).
struct BulkKept {
  QString groupID;
  QSet<QString> previousKept;
  bool operator==(const BulkKept&) const = default;
};

}  // namespace BurstProDecision

using BurstProDecisionAction = std::variant<BurstProDecision::ToggleKeep, BurstProDecision::ExcludeFromSurvey,
                                            BurstProDecision::PromoteReference, BurstProDecision::BulkKept>;
