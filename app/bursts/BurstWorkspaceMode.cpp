/*
 * Maps the two workspace modes to their raw text and Chinese titles, and reads text back by
 * comparing it with rawValue for each entry of allCases, so both directions share one spelling.
 */
#include "BurstWorkspaceMode.h"

const std::array<BurstWorkspaceMode, 2>& BurstWorkspaceModes::allCases() {
  static constexpr std::array<BurstWorkspaceMode, 2> all = {BurstWorkspaceMode::browse, BurstWorkspaceMode::pro};
  return all;
}

QString BurstWorkspaceModes::rawValue(BurstWorkspaceMode mode) {
  // A value other than pro gives "browse".
  return mode == BurstWorkspaceMode::pro ? QStringLiteral("pro") : QStringLiteral("browse");
}

QString BurstWorkspaceModes::title(BurstWorkspaceMode mode) {
  return mode == BurstWorkspaceMode::pro ? QStringLiteral("专业选片") : QStringLiteral("基础浏览");
}

std::optional<BurstWorkspaceMode> BurstWorkspaceModes::fromRawValue(const QString& raw) {
  for (const BurstWorkspaceMode mode : allCases()) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}
