/*
 * Keeps narratives, place names and scene tags in one JSON file. Loading tries that file first and
 * falls back to the older one that held narratives only; saving trims places and tags in a copy
 * and swaps in a complete new file. The object holds just the folder, so the caller owns the cache
 * and hands it back whole.
 */
#include "MapAICache.h"

#include "core/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

template <class T>
QMap<QString, T> firstEntries(const QMap<QString, T>& map, int limit, int kept) {
  // Entries are kept in key order, not by age: 1200 places pass untouched, 1201 are cut to the
  // first 1000.
  if (map.size() <= limit) return map;
  QMap<QString, T> out;
  for (auto it = map.cbegin(); it != map.cend() && out.size() < kept; ++it) out.insert(it.key(), it.value());
  return out;
}

}  // namespace

MapAICache::MapAICache(QString folder) : folder_(std::move(folder)) {
  // A folder that cannot be made only means the next save fails; it tries again later.
  QDir().mkpath(folder_);
}

QString MapAICache::defaultFolder() { return Paths::dataDir(); }
QString MapAICache::cachePath() const { return folder_ + QStringLiteral("/map_ai_cache_v3.json"); }
QString MapAICache::legacyPath() const { return folder_ + QStringLiteral("/map_summaries.json"); }

MapAIPersistedCache MapAICache::load() const {
  QFile file(cachePath());
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    // Closed before the rename below, because Windows refuses to rename an open file.
    file.close();
    if (auto cache = json::decode<MapAIPersistedCache>(bytes, json::Keys::Fields)) return *cache;
    // Kept for a look later under a name of its own: an earlier one is never replaced.
    const QString aside = cachePath() + QStringLiteral(".unreadable-") +
                          QString::number(QDateTime::currentMSecsSinceEpoch());
    // QFile::rename fails when the target exists, so a retry appends -1, -2 and so on, up to -100;
    // after that the file stays where it is.
    for (int n = 0; !QFile::rename(cachePath(), n ? aside + QLatin1Char('-') + QString::number(n) : aside) && n < 100; ++n) {
    }
  }
  MapAIPersistedCache cache;
  QFile legacy(legacyPath());
  if (!legacy.open(QIODevice::ReadOnly)) return cache;
  const auto narratives = json::decode<QMap<QString, MapTripNarrative>>(legacy.readAll(), json::Keys::Fields);
  if (!narratives) return cache;
  for (auto it = narratives->cbegin(); it != narratives->cend(); ++it) {
    cache.narratives.insert(it.key() + QStringLiteral("|journal"), it.value());
  }
  return cache;
}

bool MapAICache::save(const MapAIPersistedCache& cache) const {
  MapAIPersistedCache written;
  written.narratives = cache.narratives;
  written.places = firstEntries(cache.places, kPlaceLimit, kPlacesKept);
  written.sceneTags = firstEntries(cache.sceneTags, kTagLimit, kTagsKept);
  QSaveFile file(cachePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(json::encode(written, json::Keys::Fields));
  // QSaveFile remembers a failed write, so commit also returns false for that and leaves the old
  // file in place.
  return file.commit();
}

QString MapAICache::placeKey(double latitude, double longitude) {
  return QString::asprintf("%.4f,%.4f", latitude, longitude);
}
