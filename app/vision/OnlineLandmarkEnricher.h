#pragma once

#include "MapRegionTheme.h"
#include "OnlineDiscoveredLandmark.h"
#include "OnlineLandmarkSources.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <vector>

#include <qcoro/qcorotask.h>

class LocalSearchProvider;

// A few well-known landmarks around a map, from the sources the user switched on: an
// encyclopedia's geosearch in Chinese and in English, a map-features query service and a
// local search, asked at once and merged in the order Chinese encyclopedia, local search,
// map features, English encyclopedia, without repeated names or near neighbours. Every source
// fails quietly and alone; with none configured the answer is an empty list at once.
class OnlineLandmarkEnricher {
 public:
  static constexpr std::chrono::milliseconds kIdleTimeout{4500};
  static constexpr std::chrono::milliseconds kWholeTimeout{6500};
  static constexpr qint64 kMaxBodyBytes = 2 * 1024 * 1024;

  // The sources of the settings (all off unless the user turned the lookup on).
  static QCoro::Task<std::vector<OnlineDiscoveredLandmark>> fetchRegionalLandmarks(MapCoordinate center,
                                                                                   double radiusMeters,
                                                                                   MapRegionTheme theme, int limit);
  // The given sources; `localSearch` may be null (no local search).
  static QCoro::Task<std::vector<OnlineDiscoveredLandmark>> fetchRegionalLandmarks(
      MapCoordinate center, double radiusMeters, MapRegionTheme theme, int limit, OnlineLandmarkSources sources,
      const LocalSearchProvider* localSearch);

  // The web sources' radius: 1500 … 10000 m, 10000 for NaN.
  static int webRadius(double radiusMeters);
  // The local search's radius: 3000 … 35000 m.
  static double localSearchRadius(double radiusMeters);
  // Walks the candidates in order: a trimmed name of fewer than 2 characters is skipped; a name
  // equal (ignoring case) to an accepted one, or a place nearer than max(0.35, radius / 20000)
  // km to one, is a repeat; stops at `limit`.
  static std::vector<OnlineDiscoveredLandmark> merge(const std::vector<OnlineDiscoveredLandmark>& candidates,
                                                     double radiusMeters, int limit);

  // The requests and how their replies are read.
  static QString shortestDecimal(double value);
  static QUrl encyclopediaUrl(const QUrl& base, MapCoordinate center, int radius);
  static QByteArray mapFeaturesBody(MapCoordinate center, int radius);
  static std::vector<OnlineDiscoveredLandmark> encyclopediaLandmarks(const QByteArray& body, MapRegionTheme theme);
  static std::vector<OnlineDiscoveredLandmark> mapFeatureLandmarks(const QByteArray& body, MapRegionTheme theme);
  // The theme's two local-search queries.
  static QStringList localSearchQueries(MapRegionTheme theme);

 private:
  static QCoro::Task<std::vector<OnlineDiscoveredLandmark>> queryEncyclopedia(QUrl base, MapCoordinate center,
                                                                              int radius, MapRegionTheme theme);
  static QCoro::Task<std::vector<OnlineDiscoveredLandmark>> queryMapFeatures(QUrl base, MapCoordinate center,
                                                                             int radius, MapRegionTheme theme);
  static QCoro::Task<std::vector<OnlineDiscoveredLandmark>> queryLocalSearch(const LocalSearchProvider* provider,
                                                                             MapCoordinate center, double radius,
                                                                             MapRegionTheme theme);
};
