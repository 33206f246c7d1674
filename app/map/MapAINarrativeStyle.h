#pragma once

#include <QString>

#include <array>
#include <optional>

// The three narrative styles; the raw value is part of every narrative key.
enum class MapAINarrativeStyle { Journal, Critique, Social };

namespace MapNarrativeStyle {

inline constexpr std::array<MapAINarrativeStyle, 3> kAll{MapAINarrativeStyle::Journal, MapAINarrativeStyle::Critique,
                                                         MapAINarrativeStyle::Social};

QString rawValue(MapAINarrativeStyle style);  // "journal", "critique", "social"
std::optional<MapAINarrativeStyle> fromRawValue(const QString& raw);
QString title(MapAINarrativeStyle style);  // "温情游记", "摄影复盘", "社交配文"
QString icon(MapAINarrativeStyle style);   // the symbol's name

}  // namespace MapNarrativeStyle
