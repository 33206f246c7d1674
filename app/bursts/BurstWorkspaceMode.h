#pragma once

#include <QString>

#include <array>
#include <optional>

// The bursts workspace's two modes, in this order. Encoded as the raw value, the case name.
enum class BurstWorkspaceMode { browse, pro };

class BurstWorkspaceModes {
 public:
  static const std::array<BurstWorkspaceMode, 2>& allCases();
  static QString rawValue(BurstWorkspaceMode mode);
  static QString id(BurstWorkspaceMode mode) { return rawValue(mode); }
  static QString title(BurstWorkspaceMode mode);
  // Exactly the two raw values; nothing for any other text.
  static std::optional<BurstWorkspaceMode> fromRawValue(const QString& rawValue);
};
