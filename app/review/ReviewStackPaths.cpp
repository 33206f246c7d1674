/*
 * Decides by path prefix whether a stack belongs to the photo library or is a plain file, and
 * derives identifiers, thumbnail addresses and reachability from that. The functions keep no
 * state; the one-argument isOnlineLocalPath() reads the current mount points itself.
 */
#include "ReviewStackPaths.h"

#include "core/ServiceHttp.h"
#include "gallery/GalleryStack.h"
#include "platform/VolumePaths.h"

#include <QUrlQuery>

namespace ReviewStackPaths {

bool isApplePhotoAsset(const GalleryStack& stack) { return stack.displayPhoto.filePath.startsWith(kPhotoAssetScheme); }

std::optional<QString> appleLocalIdentifier(const GalleryStack& stack) {
  if (!isApplePhotoAsset(stack)) return std::nullopt;
  const QString id = stack.displayPhoto.filePath.mid(kPhotoAssetScheme.size());
  if (id.isEmpty()) return std::nullopt;
  return id;
}

QUrl thumbnailUrl(const GalleryStack& stack, int size) {
  if (const std::optional<QString> id = appleLocalIdentifier(stack)) {
    QUrl url;
    url.setScheme(QStringLiteral("phasset"));
    url.setHost(QStringLiteral("asset"));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a '+' as it is and takes '%' for the start of an
    // escape; "A+B" goes out as "A%2BB".
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(*id)));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
  }
  // A photo-library path with an empty identifier stops here instead of being sent to the service
  // as a file path.
  if (isApplePhotoAsset(stack) || stack.displayPhoto.filePath.isEmpty()) return {};
  const QUrl url = ServiceHttp::endpoint(ServiceHttp::defaultBaseUrl(), QStringLiteral("api/thumbnail"),
                                         {{QStringLiteral("path"), stack.displayPhoto.filePath},
                                          {QStringLiteral("size"), QString::number(size)}});
  return url.isValid() ? url : QUrl();
}

bool isOnlineLocalPath(const QString& path, const QStringList& mountPoints) {
  if (path.isEmpty()) return false;
  if (path.startsWith(kPhotoAssetScheme)) return true;
  return VolumePaths::isReachable(path, mountPoints);
}

bool isOnlineLocalPath(const QString& path) {
  // Photo-library paths skip the mount lookup; the empty list does no harm, as the prefix test
  // returns before it is used.
  return isOnlineLocalPath(path, path.startsWith(kPhotoAssetScheme) ? QStringList() : VolumePaths::currentMountPoints());
}

}  // namespace ReviewStackPaths
