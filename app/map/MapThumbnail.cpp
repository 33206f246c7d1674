/*
 * Builds a photo's thumbnail address in one of two forms, chosen by whether the path is a cloud
 * asset, and works out the pixel size to request.
 */
#include "MapThumbnail.h"

#include "ApplePhotosMapBridge.h"

#include "core/ServiceHttp.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

QUrl mapThumbnailURL(const QString& path, int size) {
  if (path.isEmpty()) return {};
  const QString pixels = QString::number(size);
  if (ApplePhotosMapBridge::isCloudAsset(path)) {
    const std::optional<QString> id = ApplePhotosMapBridge::assetID(path);
    if (!id) return {};
    QUrl url;
    url.setScheme(QStringLiteral("phasset"));
    url.setHost(QStringLiteral("asset"));
    url.setQuery(QUrlQuery{{QStringLiteral("id"), *id}, {QStringLiteral("size"), pixels}});
    return url;
  }
  return ServiceHttp::endpoint(ServiceHttp::defaultBaseUrl(), QStringLiteral("api/thumbnail"),
                               {{QStringLiteral("path"), path}, {QStringLiteral("size"), pixels}});
}

// A size of 100 gives the floor of 240, 150 gives 300, and 120.3 doubles to 240.6 and rounds to
// 241.
int mapThumbnailPixelSize(double size) { return int(std::max(std::round(2 * size), 240.0)); }
