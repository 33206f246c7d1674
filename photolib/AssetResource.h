#pragma once

#include <QString>

namespace photolib {

// The kinds of file an asset keeps; the numbers are those the callers compare with.
enum class ResourceType {
  Photo = 1,
  Video = 2,
  Audio = 3,
  AlternatePhoto = 4,
  FullSizePhoto = 5,
  FullSizeVideo = 6,
  AdjustmentData = 7,
  AdjustmentBasePhoto = 8,
  PairedVideo = 9,
};

// One file of an asset, in the order the asset lists them.
struct AssetResource {
  ResourceType type = ResourceType::Photo;
  QString originalFilename;
  // As stored (the orientation not applied); 0 when unknown.
  int pixelWidth = 0;
  int pixelHeight = 0;
  QString uti;  // "public.jpeg", "com.apple.quicktime-movie" …
  qint64 byteSize = 0;

  bool operator==(const AssetResource&) const = default;
};

// "photo", "video", "pairedVideo" …
QString resourceTypeWord(ResourceType type);
// The uniform type of a file by its extension, in any letter case; "public.data" when unknown.
QString uniformTypeFor(const QString& fileName);

}  // namespace photolib
