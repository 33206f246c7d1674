#pragma once

#include "GPSPlaceSearchEngine.h"
#include "MissingGPSRecords.h"
#include "vision/MapCoordinate.h"
#include "vision/OnlineDiscoveredLandmark.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A place the clues point at, offered to the user with one click.
struct GPSLandmarkCandidate {
  QString id;
  QString title;
  QString subtitle;
  QString sourceLabel;  // "道路推算", "视觉锚点", "招牌识别", "周边地标"
  QString icon;         // the symbol shown with it
  double latitude = 0;
  double longitude = 0;
  bool isHighPriority = false;
  MapCoordinate coordinate() const { return {latitude, longitude}; }
  bool operator==(const GPSLandmarkCandidate&) const = default;
};

// What the studio read from the focused photo, and the candidates it makes of that.
struct GPSPhotoAIAnalysis {
  QString photoID;
  QStringList zhSceneTags;      // the first 4
  QStringList recognizedTexts;  // the first 3, before the sign filter
  std::optional<int> prevSimilarity;
  std::optional<int> nextSimilarity;
  bool hasRoadRoute = false;
  std::optional<double> routeDistanceKm;
  QString summary;
  std::vector<GPSLandmarkCandidate> candidates;  // the first 5
  bool operator==(const GPSPhotoAIAnalysis&) const = default;
};

// The evidence the analysers found for one photo; each piece may be missing.
struct GPSClueEvidence {
  std::optional<std::vector<MapCoordinate>> roadRoute;  // a real road route, not the arc
  std::optional<float> prevDistance;  // feature distance to the earlier anchor's photo
  std::optional<float> nextDistance;
  QStringList texts;   // read from the photo
  QStringList zhTags;  // its scenes in Chinese
  // A located photo of the system photo library taken at nearly the same moment, named.
  struct Twin {
    MapCoordinate coordinate;
    int gapMinutes = 0;
    QString assetID;
    QString placeName;
  };
  std::optional<Twin> twin;
  // For each sign searched (the first two that pass the filter): the sign and the first place
  // found for it, if any.
  std::vector<std::pair<QString, std::optional<GPSGlobalPlaceResult>>> signPlaces;
  // Well-known places around the working position, from the online sources the user switched
  // on; asked only while the other evidence gives fewer than 4 candidates.
  std::vector<OnlineDiscoveredLandmark> landmarks;
};

// The rules that turn evidence into candidates, a summary and an automatic position: pure,
// so their thresholds can be tried with any analysers.
class MapGPSClueRules {
 public:
  static constexpr int kVisualCandidate = 58;
  static constexpr int kVisualChoice = 68;
  static constexpr int kVisualHighPriority = 70;
  static constexpr int kVisualMargin = 6;
  static constexpr double kSignReachKm = 40;
  static constexpr int kLandmarkRoom = 4;  // landmarks only while fewer candidates than this

  // A feature distance as a match percent: (1 − d / 1.15) × 100 within 8–99.
  static std::optional<int> toPercent(std::optional<float> distance);
  // Sign texts worth a search: 2–18 characters, not mostly digits, no camera words, no repeats.
  static QStringList filterLandmarkOCRStrings(const QStringList& texts);

  struct Outcome {
    GPSPhotoAIAnalysis analysis;
    // Where the clues put the photo when the user has not chosen yet; none: leave it.
    std::optional<MapCoordinate> automatic;
    QString automaticName;  // empty: ask the gazetteer for one
  };
  // `base`: the position the analysis starts from (picked, proposed or an anchor's).
  static Outcome compose(const MissingGPSCluster& cluster, const MissingGPSPhotoItem& photo, double timeRatio,
                         std::optional<MapCoordinate> base, const GPSClueEvidence& evidence);
  // Where the signs are searched around: the road route point, else the base position.
  // How far around the working position landmarks are looked for: the cluster's spread × 1.8,
  // 1,800 … 8,000 m.
  static double landmarkRadiusMeters(const MissingGPSCluster& cluster);
  // A landmark's distance as its row shows it: whole metres below 1 km, else "%.1fkm".
  static QString landmarkDistanceText(double km);
  static std::optional<MapCoordinate> workingPosition(const GPSClueEvidence& evidence, double timeRatio,
                                                      std::optional<MapCoordinate> base);
};
