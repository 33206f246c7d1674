#include "AssetResource.h"

#include <QHash>

namespace photolib {

QString resourceTypeWord(ResourceType type) {
  switch (type) {
    case ResourceType::Photo: return QStringLiteral("photo");
    case ResourceType::Video: return QStringLiteral("video");
    case ResourceType::Audio: return QStringLiteral("audio");
    case ResourceType::AlternatePhoto: return QStringLiteral("alternatePhoto");
    case ResourceType::FullSizePhoto: return QStringLiteral("fullSizePhoto");
    case ResourceType::FullSizeVideo: return QStringLiteral("fullSizeVideo");
    case ResourceType::AdjustmentData: return QStringLiteral("adjustmentData");
    case ResourceType::AdjustmentBasePhoto: return QStringLiteral("adjustmentBasePhoto");
    case ResourceType::PairedVideo: return QStringLiteral("pairedVideo");
  }
  return QStringLiteral("unknown");
}

QString uniformTypeFor(const QString& fileName) {
  static const QHash<QString, QString> types{
      {"jpg", "public.jpeg"},         {"jpeg", "public.jpeg"},          {"heic", "public.heic"},
      {"heif", "public.heif"},        {"hif", "public.heif"},           {"avif", "public.avif"},
      {"png", "public.png"},          {"tif", "public.tiff"},           {"tiff", "public.tiff"},
      {"webp", "org.webmproject.webp"}, {"gif", "com.compuserve.gif"},  {"dng", "com.adobe.raw-image"},
      {"cr2", "com.canon.cr2-raw-image"}, {"cr3", "com.canon.cr3-raw-image"}, {"nef", "com.nikon.raw-image"},
      {"arw", "com.sony.arw-raw-image"}, {"raf", "com.fuji.raw-image"}, {"orf", "com.olympus.raw-image"},
      {"rw2", "com.panasonic.rw2-raw-image"}, {"pef", "com.pentax.raw-image"}, {"srw", "com.samsung.raw-image"},
      {"mov", "com.apple.quicktime-movie"}, {"mp4", "public.mpeg-4"},  {"m4v", "com.apple.m4v-video"},
  };
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QStringLiteral("public.data");
  return types.value(fileName.mid(dot + 1).toLower(), QStringLiteral("public.data"));
}

}  // namespace photolib
