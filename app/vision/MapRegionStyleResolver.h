#pragma once

#include "MapRegionTheme.h"

#include "MapCoordinate.h"

#include <QString>
#include <QStringList>

#include <optional>

class Settings;

// The style chosen for a place, and on what evidence.
struct ResolvedMapRegionStyle {
  MapRegionTheme theme = MapRegionTheme::EditorialGlobal;
  QString displayName;
  QString regionBadge;
  QString basisDescription;
  bool isDefaultFallback = false;

  bool operator==(const ResolvedMapRegionStyle&) const = default;
};

// Chooses a memory map's theme from the country code, else the place names, else the
// coordinate. There is no manual choice: the keys an earlier theme picker left behind are
// removed on every call.
namespace MapRegionStyleResolver {

const QStringList& legacyManualPreferenceKeys();

ResolvedMapRegionStyle resolve(const MapCoordinate& center, const QString& placeHints,
                               const std::optional<QString>& isoCountryCode, Settings& settings);
ResolvedMapRegionStyle resolve(const MapCoordinate& center, const QString& placeHints,
                               const std::optional<QString>& isoCountryCode);
// The theme alone (the GPS studio's landmark lookup).
MapRegionTheme infer(const MapCoordinate& center, const QString& placeHints,
                     const std::optional<QString>& isoCountryCode);
void purgeLegacyManualPreferences(Settings& settings);

}  // namespace MapRegionStyleResolver
