#pragma once

#include "vision/MapCoordinate.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

// What a write of positions came to: whether the service took them, the text the studio shows
// either way, and the photos of a write that went through that still have no position (the
// service left them alone; they stay in their cluster).
struct GPSWriteOutcome {
  bool ok = false;
  QString message;
  QStringList notPlaced;
};

// Sends a chosen position for local files to the service ("api/map/assign-gps"): into the
// index, and with writeFiles into the files themselves (EXIF in place, XMP sidecars for RAW).
// A write the index took tells the rest of the application the index changed; one that placed
// no photo at all is refused by the service with its reason, and is no success here either.
class MapGPSAssignClient {
 public:
  // captureTimes: file path to "yyyy-MM-dd HH:mm:ss" for film scans that take the cluster's time.
  static QCoro::Task<GPSWriteOutcome> assign(QUrl baseUrl, QStringList paths, MapCoordinate coordinate, bool writeFiles,
                                             QMap<QString, QString> captureTimes);
  // The success text of a reply: the counters of the file writes, or the index alone, and the
  // photos left without a position with the first one's reason.
  static QString successText(const QJsonObject& reply, bool wroteFiles, int count);
  // The paths of a reply's skipped items that did not take the position.
  static QStringList notPlaced(const QJsonObject& reply);
};
