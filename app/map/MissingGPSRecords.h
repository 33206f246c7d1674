#pragma once

#include "design/DynamicColor.h"
#include "vision/MapCoordinate.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Where the studio's photos without GPS come from: local folders (the service's index) or the
// system photo library ("系统相册"), whose photos' paths are "phasset://" + the asset's id.
enum class MapGPSSource { local, system };

namespace MapGPSSources {
QString title(MapGPSSource source);
QString icon(MapGPSSource source);
// The asset id of a system photo library path ("phasset://<id>"); empty for a file path.
QString assetIDOf(const QString& path);
bool isLibraryPath(const QString& path);
// A capture time as a tile or an anchor shows it: the whole text below 16 characters, else
// the five after the first 11 (14:25 of 2024-05-03 14:25:09).
QString shortTime(const QString& captureTime);
}  // namespace MapGPSSources

// The 14 RAW extensions the studio knows (lower case, no dot).
const QSet<QString>& gpsStudioRawExtensions();

// A located photo taken just before or after a cluster of photos without GPS.
struct GPSAnchorPoint {
  QString filePath;  // a system photo library anchor's is its "phasset://" path
  QString fileName;
  QString captureTime;  // "yyyy-MM-dd HH:mm:ss"
  MapCoordinate coordinate;
  bool operator==(const GPSAnchorPoint&) const = default;

  // Path, latitude and longitude joined by "-"; whole degrees keep one decimal ("-31.0-121.5").
  QString id() const;
  QString assetID() const { return MapGPSSources::assetIDOf(filePath); }
  // The file path of a local anchor; empty for a system photo library one.
  QString localPath() const { return assetID().isEmpty() ? filePath : QString(); }
  QString shortTime() const { return MapGPSSources::shortTime(captureTime); }
  std::optional<QDateTime> parsedDate() const;
};

struct MissingGPSPhotoItem {
  QString filePath;  // also the photo's id; a system photo library photo's is its "phasset://" path
  QString fileName;
  QString captureTime;
  QString cameraModel;
  QString aiCategory;
  // A film scan the user mixed into the cluster from any folder; it takes the cluster's
  // position and a capture time within its span.
  bool isExternalFilm = false;
  bool operator==(const MissingGPSPhotoItem&) const = default;

  const QString& id() const { return filePath; }
  QString assetID() const { return MapGPSSources::assetIDOf(filePath); }
  QString localPath() const { return assetID().isEmpty() ? filePath : QString(); }
  QString shortTime() const { return MapGPSSources::shortTime(captureTime); }
  std::optional<QDateTime> parsedDate() const;
  // The file name, and on a second line the folder that holds it (the name alone without one).
  QString hoverHelpText() const;
};

// Where the photos of a local cluster lie: a folder or a mounted volume's folder, "A 等 N 处"
// for several, and whether they are RAW files ("RAW", "含 RAW").
struct GPSSourceLocationSummary {
  QString icon;  // "folder" or "externaldrive"
  QString label;
  std::optional<QString> rawTag;
  bool operator==(const GPSSourceLocationSummary&) const = default;
};

// Photos of one day taken close together, none located, with the service's proposal.
struct MissingGPSCluster {
  QString id;
  MapGPSSource source = MapGPSSource::local;
  QString date;  // "yyyy-MM-dd"
  QString timeLabel;
  int photoCount = 0;
  QString coverPath;
  QString cameraModel;
  std::optional<MapCoordinate> suggested;
  double radiusMeters = 500;
  QString confidence = QStringLiteral("manual");  // high, medium, low, manual
  QString reason;
  std::optional<GPSAnchorPoint> prevAnchor;
  std::optional<GPSAnchorPoint> nextAnchor;
  std::vector<MissingGPSPhotoItem> photos;
  QStringList filePaths;

  QString confidenceTitle() const;
  DynamicColor confidenceColor() const;
  // None for a system photo library cluster or without paths.
  std::optional<GPSSourceLocationSummary> sourceLocationSummary() const;
  // The asset ids to write (a system photo library cluster's).
  QStringList assetIDs() const;
  bool operator==(const MissingGPSCluster&) const = default;
};

struct MissingGPSDaySummary {
  QString date;
  int photoCount = 0;
  int clusterCount = 0;
  bool hasAnchor = false;  // a cluster of the day has an earlier or a later anchor
  bool operator==(const MissingGPSDaySummary&) const = default;

  // "05.03" of "2024-05-03"; another shape unchanged.
  QString shortDate() const;
};

// The service's answer, read leniently: every key has a default and a value of the wrong type
// takes it. Empty when the body is not a JSON object or array.
struct MissingGPSReply {
  int totalMissing = 0;
  int inferable = 0;
  QString excludedSummary;
  int acceptedCount = 0;  // of a handed-over set; the total when absent
  qint64 dbRevision = 0;
  std::vector<MissingGPSCluster> clusters;

  static std::optional<MissingGPSReply> parse(const QByteArray& body);
};
