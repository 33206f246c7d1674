#pragma once

#include <QString>

#include <array>
#include <optional>

// The two pro culling layouts, in this order: a fixed reference against one candidate, or a
// pool of frames surveyed side by side. Encoded as the raw value, the case name.
enum class BurstProLayoutMode { compare, survey };

class BurstProLayoutModes {
 public:
  static const std::array<BurstProLayoutMode, 2>& allCases();
  static QString rawValue(BurstProLayoutMode mode);
  static QString id(BurstProLayoutMode mode) { return rawValue(mode); }
  static QString title(BurstProLayoutMode mode);
  static std::optional<BurstProLayoutMode> fromRawValue(const QString& rawValue);
};
