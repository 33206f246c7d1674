#pragma once

#include "MapTripNarrative.h"

#include "core/Json.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What the day narratives have produced, kept across restarts in one file: narratives by
// "day|style", place names by "%.4f,%.4f" of a stop's centre, scene tags by photo path.
struct MapAIPersistedCache {
  QMap<QString, MapTripNarrative> narratives;
  QMap<QString, QString> places;
  QMap<QString, QStringList> sceneTags;

  template <class Fields>
  void fields(Fields& f) {
    f.required("narratives", narratives);
    f.required("places", places);
    f.required("sceneTags", sceneTags);
  }
};

// The cache file "map_ai_cache_v3.json" and the older "map_summaries.json" that held only
// narratives, in one folder (the program's data folder unless a test names another).
class MapAICache {
 public:
  static constexpr int kPlaceLimit = 1200;    // more than this are written as…
  static constexpr int kPlacesKept = 1000;
  static constexpr int kTagLimit = 2000;
  static constexpr int kTagsKept = 1600;

  explicit MapAICache(QString folder = defaultFolder());

  static QString defaultFolder();
  QString cachePath() const;
  QString legacyPath() const;

  // The cache file; when it is missing or unreadable, the legacy narratives under
  // "<day>|journal"; else nothing. An unreadable cache file is first set aside beside itself
  // (never over an earlier one), so the next save starts afresh and nothing is lost.
  MapAIPersistedCache load() const;
  // Writes the whole cache at once (a complete new file replaces the old), places and tags
  // trimmed when they have grown past their limits. False when it could not be written.
  bool save(const MapAIPersistedCache& cache) const;

  // "%.4f,%.4f" of a position, the key of the place names.
  static QString placeKey(double latitude, double longitude);

 private:
  QString folder_;
};
