#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct GalleryStack;

// What the review deck reads from a stack's paths: whether it is an item of the system photo
// library ("phasset://<id>"), its identifier there, its thumbnail address and whether its file
// can be reached now.
namespace ReviewStackPaths {
inline const QString kPhotoAssetScheme = QStringLiteral("phasset://");

bool isApplePhotoAsset(const GalleryStack& stack);
std::optional<QString> appleLocalIdentifier(const GalleryStack& stack);
// "phasset://asset?id=<id>&size=<n>" for a photo-library item, else the service's
// "api/thumbnail" address with path and size (a '+' in the path is sent as %2B); empty when
// none forms.
QUrl thumbnailUrl(const GalleryStack& stack, int size);
// Photo-library items are always reachable; files by the volume rules of VolumePaths.
bool isOnlineLocalPath(const QString& path, const QStringList& mountPoints);
bool isOnlineLocalPath(const QString& path);
}  // namespace ReviewStackPaths
