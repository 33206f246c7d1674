#pragma once

#include <QString>

#include <array>
#include <optional>

// The catalogue of poster creation styles; nothing keeps or offers a choice among them yet.
enum class MapStudioCreationMode { CityIllustratedMap, TornPaperJournal, ZineCollage, CutoutDoodle };

namespace MapStudioCreationModes {

inline constexpr std::array<MapStudioCreationMode, 4> kAll{
    MapStudioCreationMode::CityIllustratedMap, MapStudioCreationMode::TornPaperJournal,
    MapStudioCreationMode::ZineCollage, MapStudioCreationMode::CutoutDoodle};

QString rawValue(MapStudioCreationMode mode);  // "cityIllustratedMap", …
std::optional<MapStudioCreationMode> fromRawValue(const QString& raw);
QString title(MapStudioCreationMode mode);
QString subtitle(MapStudioCreationMode mode);
QString icon(MapStudioCreationMode mode);  // the symbol's name

}  // namespace MapStudioCreationModes
