#pragma once

#include "vision/MapCoordinate.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

// What a write of positions came to: whether the service took them into its index, and the
// text the studio shows either way.
struct GPSWriteOutcome {
  bool ok = false;
  QString message;
};

// Sends a chosen position for local files to the service ("api/map/assign-gps"): into the
// index, and with writeFiles into the files themselves (EXIF in place, XMP sidecars for RAW).
// A write the index took tells the rest of the application the index changed.
class MapGPSAssignClient {
 public:
  // captureTimes: file path to "yyyy-MM-dd HH:mm:ss" for film scans that take the cluster's time.
  static QCoro::Task<GPSWriteOutcome> assign(QUrl baseUrl, QStringList paths, MapCoordinate coordinate, bool writeFiles,
                                             QMap<QString, QString> captureTimes);
  // The success text of a reply: the counters of the file writes, or the index alone.
  static QString successText(const QJsonObject& reply, bool wroteFiles, int count);
};
