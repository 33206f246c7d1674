/*
 * Converts the layout modes to raw names and titles, and raw names back to modes.
 */
#include "BurstProLayoutMode.h"

const std::array<BurstProLayoutMode, 2>& BurstProLayoutModes::allCases() {
  static constexpr std::array<BurstProLayoutMode, 2> all = {BurstProLayoutMode::compare, BurstProLayoutMode::survey};
  return all;
}

QString BurstProLayoutModes::rawValue(BurstProLayoutMode mode) {
  return mode == BurstProLayoutMode::survey ? QStringLiteral("survey") : QStringLiteral("compare");
}

QString BurstProLayoutModes::title(BurstProLayoutMode mode) {
  return mode == BurstProLayoutMode::survey ? QStringLiteral("多图淘汰") : QStringLiteral("固定参考对比");
}

// Compares against rawValue() itself, so the two directions can't drift apart. The match is exact,
// case included: "survey" is found, "Survey" gives nullopt.
std::optional<BurstProLayoutMode> BurstProLayoutModes::fromRawValue(const QString& raw) {
  for (const BurstProLayoutMode mode : allCases()) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}
