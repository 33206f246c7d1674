#pragma once

#include "CityMapBlueprint.h"
#include "vision/OnlineDiscoveredLandmark.h"
#include "StudioPosterArt.h"

#include "vision/OnDeviceArtEngine.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class MapHandDrawnStudioSheet;

// What the pass asks of the world: places, a base map, landmarks and photos. The standard set
// works offline (the gazetteer, the offline base map, the photo files and the service's
// thumbnails); landmarks and the local search come from the online sources only when the user
// switched them on. Tests give their own.
struct StudioAssetServices {
  struct Placemark {
    std::optional<QString> name;
    std::optional<QString> subLocality;
    std::optional<QString> locality;
    std::optional<QString> administrativeArea;
    std::optional<QString> isoCountryCode;
  };
  struct MapItem {
    QString name;
    MapCoordinate coordinate;
  };
  struct Snapshot {
    QImage image;  // null when the snapshot failed
    QSizeF size;   // in points
    std::function<QPointF(const MapCoordinate&)> pointFor;
    QString source;  // the base map's tile source; empty for the offline map
    QString attribution;  // the credit its tile source asks for; empty for the offline map
  };

  std::function<QCoro::Task<std::optional<Placemark>>(MapCoordinate)> reverseGeocode;
  // None when the search fails (or there is no search).
  std::function<QCoro::Task<std::optional<std::vector<MapItem>>>(QString query, MapCoordinate center, double meters)>
      localSearch;
  std::function<QCoro::Task<Snapshot>(MapCoordinateRegion region, QSizeF size)> snapshot;
  std::function<QCoro::Task<std::vector<OnlineDiscoveredLandmark>>(MapCoordinate center, double radiusMeters,
                                                                   MapRegionTheme theme, int limit)>
      landmarks;
  // A photo decoded to at most maxPixel on its longer side; runs on a worker thread.
  std::function<QImage(QString path, int maxPixel)> loadImage;
  // The core service's thumbnail of a photo (RAW and the rest QImageReader cannot read).
  std::function<QCoro::Task<QImage>(QString path, int size)> thumbnail;
  std::function<QImage(QImage snapshot, MapRegionTheme theme, bool night, QString key)> stylize;
  // What the photo at `path` shows: sign texts and Chinese scene words.
  std::function<QCoro::Task<OnDeviceArtEngine::LandmarkClues>(QImage image, QString path)> clues;

  static StudioAssetServices standard();
};

// The studio's one build pass: names for unnamed stops, the region hint, the base map and its
// painting, the projected stops, route and landmarks, then the stop photos and their memory
// lines. It writes only the sheet's state, checks after every wait that the sheet is still there
// and that its pass is still the current one, and clears the loading flag only for the current pass.
namespace StudioAssetPipeline {

QCoro::Task<> build(QPointer<MapHandDrawnStudioSheet> sheet, std::uint64_t generation, StudioAssetServices services);

// "%.3f_%.3f_%.3f_%dx%d" of the centre, the latitude span and the size.
QString snapshotKey(const MapCoordinateRegion& region, QSizeF size);
// The search text for names of placeholder stops.
QString localSearchQuery(MapRegionTheme theme);
// The one line a stop's photo gives.
QString memoryLine(const OnDeviceArtEngine::LandmarkClues& clues, const QString& dateOrTime, qint64 photoCount);
// Landmarks inside the poster's inner window, in order, with short names.
std::vector<DiscoveredRegionalLandmark> placeLandmarks(const std::vector<OnlineDiscoveredLandmark>& found,
                                                       const std::function<QPointF(const MapCoordinate&)>& unitPoint);
// Names of 12 characters or more keep their first 10 and "…".
QString shortLandmarkName(const QString& name);

}  // namespace StudioAssetPipeline
