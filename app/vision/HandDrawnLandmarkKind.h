#pragma once

#include "MapRegionTheme.h"

#include <QSet>
#include <QString>

#include <array>
#include <optional>

// The twenty-one pictograms a stop or a landmark of a memory map is drawn as.
enum class HandDrawnLandmarkKind {
  OperaSails, CoastalPool, EiffelLattice, TriumphArch, LouvrePyramid, GrandOpera, Torii, Pagoda, CastleKeep,
  DeerShrine, RomanColumn, Cathedral, StationDome, Lighthouse, Bridge, Tower, HarborSail, ForestTrees,
  MountainPeak, FerrisWheel, TramCafe
};

inline size_t qHash(HandDrawnLandmarkKind kind, size_t seed = 0) noexcept {
  return ::qHash(static_cast<int>(kind), seed);
}

namespace HandDrawnLandmarkKinds {

inline constexpr int kCount = 21;
std::array<HandDrawnLandmarkKind, kCount> all();
QString rawValue(HandDrawnLandmarkKind kind);  // the case name: "operaSails", …
std::optional<HandDrawnLandmarkKind> fromRawValue(const QString& raw);

// The pictogram for a name: the first keyword group the name contains decides; without one,
// the theme's rotation from the fallback index, skipping kinds already used on the map.
HandDrawnLandmarkKind infer(const QString& name, MapRegionTheme theme, int fallbackIndex,
                            const QSet<HandDrawnLandmarkKind>& usedKinds = {});

}  // namespace HandDrawnLandmarkKinds
