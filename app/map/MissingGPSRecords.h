#pragma once

#include "vision/MapCoordinate.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A located photo taken just before or after a cluster of photos without GPS.
struct GPSAnchorPoint {
  QString filePath;
  QString fileName;
  QString captureTime;  // "yyyy-MM-dd HH:mm:ss"
  MapCoordinate coordinate;
  bool operator==(const GPSAnchorPoint&) const = default;
};

struct MissingGPSPhotoItem {
  QString filePath;
  QString fileName;
  QString captureTime;
  QString cameraModel;
  QString aiCategory;
  // A film scan the user mixed into the cluster from any folder; it takes the cluster's
  // position and a capture time within its span.
  bool isExternalFilm = false;
  bool operator==(const MissingGPSPhotoItem&) const = default;
};

// Photos of one day taken close together, none located, with the service's proposal.
struct MissingGPSCluster {
  QString id;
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
  QColor confidenceColor() const;
  bool operator==(const MissingGPSCluster&) const = default;
};

struct MissingGPSDaySummary {
  QString date;
  int photoCount = 0;
  int clusterCount = 0;
  bool operator==(const MissingGPSDaySummary&) const = default;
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
