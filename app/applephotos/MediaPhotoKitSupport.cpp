/*
 * Derives matching keys from library assets and writes local files into the library. The key side
 * picks the resources that stand for the original, then joins each one's normalised name with its
 * pixel size. The import side checks every file before it builds a change set and hands that set
 * over in a single call. The methods share no state and work on what the caller passes in.
 */
#include "MediaPhotoKitSupport.h"

#include "applephotos/ApplePhotoItem.h"

#include "photolibrary/SystemPhotoLibrary.h"

#include <QFileInfo>
#include <QSet>

#include <unistd.h>

#include <algorithm>

using photolib::Asset;
using photolib::AssetResource;
using photolib::MediaType;
using photolib::ResourceType;

namespace {

// A symbolic link whose target is gone counts as missing.
bool exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }
// Asks for permission without opening the file, so a later read can still fail.
bool readable(const QString& path) { return ::access(path.toUtf8().constData(), R_OK) == 0; }
QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

bool isOneOf(ResourceType type, std::initializer_list<ResourceType> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

std::vector<Asset> MediaPhotoKitSupport::fetchAllMediaAssets(const SystemPhotoLibrary& library) {
  return library.fetchAllMediaAssets();
}

QString MediaPhotoKitSupport::trimmedLowercase(const QString& name) { return name.trimmed().toLower(); }

QStringList MediaPhotoKitSupport::mediaAssetKeys(const SystemPhotoLibrary& library, const Asset& asset,
                                                 const Normalize& normalize) {
  return mediaAssetKeys(asset, library.resources(asset.localIdentifier), normalize);
}

QStringList MediaPhotoKitSupport::mediaAssetKeys(const Asset& asset, const std::vector<AssetResource>& resources,
                                                 const Normalize& normalize) {
  const bool video = asset.mediaType == MediaType::Video;
  std::vector<const AssetResource*> chosen;
  bool singleResource = false;
  if (video) {
    for (const AssetResource& r : resources) {
      if (isOneOf(r.type, {ResourceType::Video, ResourceType::FullSizeVideo, ResourceType::PairedVideo})) chosen.push_back(&r);
    }
    // A video asset with none of the three video types falls back to all its resources rather than
    // going without keys.
    if (chosen.empty()) {
      for (const AssetResource& r : resources) chosen.push_back(&r);
    }
    singleResource = chosen.size() == 1;
  } else {
    const auto any = [&](std::initializer_list<ResourceType> types) {
      return std::any_of(resources.begin(), resources.end(), [&](const AssetResource& r) { return isOneOf(r.type, types); });
    };
    // A full-size photo counts only when there is neither a plain photo nor an adjustment. An
    // edited asset with Photo, FullSizePhoto and AdjustmentData thus yields just the Photo.
    const bool hasPhoto = any({ResourceType::Photo});
    const bool hasAdjustment = any({ResourceType::AdjustmentData, ResourceType::AdjustmentBasePhoto});
    for (const AssetResource& r : resources) {
      if (isOneOf(r.type, {ResourceType::Photo, ResourceType::AlternatePhoto, ResourceType::PairedVideo}) ||
          (r.type == ResourceType::FullSizePhoto && !hasPhoto && !hasAdjustment)) {
        chosen.push_back(&r);
      }
    }
    // An adjustment rules this out even with one resource chosen, since the asset's size may then
    // be that of the edited picture and not of the original.
    singleResource = !hasAdjustment && chosen.size() == 1;
    // The fallback still leaves out edited output: an asset with only FullSizePhoto and
    // AdjustmentData ends with no keys.
    if (chosen.empty()) {
      for (const AssetResource& r : resources) {
        if (!isOneOf(r.type, {ResourceType::FullSizePhoto, ResourceType::AdjustmentData})) chosen.push_back(&r);
      }
    }
  }

  QStringList keys;
  for (const AssetResource* resource : chosen) {
    const QString name = normalize(resource->originalFilename);
    if (name.isEmpty()) continue;
    int width = resource->pixelWidth;
    int height = resource->pixelHeight;
    // The asset's own size stands in only where it plainly belongs to the resource. A lone photo
    // "a.heic" of size 0 by 0 in a 4032 by 3024 asset gives "a.heic|4032|3024"; beside a live
    // photo's still, a paired video without a size gets no key.
    if ((width < 1 || height < 1) && (singleResource || video) && resource->type != ResourceType::AlternatePhoto) {
      width = asset.pixelWidth;
      height = asset.pixelHeight;
    }
    if (width < 1 || height < 1) {
      if (video) keys << name;
      continue;
    }
    // A RAW that reports only its embedded preview's size cannot match the file.
    if (!video && ApplePhotoItem::hasRAWExtension(name) && std::min(width, height) <= 320) continue;
    keys << QStringLiteral("%1|%2|%3").arg(name).arg(width).arg(height);
  }
  return keys;
}

// Existence is tested before readability because access() fails for a missing file too, and the
// reverse order would call it unreadable. LivePhotoKitImportBackend sorts failures by these texts.
std::optional<QString> MediaPhotoKitSupport::preflightCheckMediaCandidate(const ApplePhotoImportCandidate& candidate) {
  if (!exists(candidate.filePath)) return QStringLiteral("原文件不存在或外接盘未连接");
  if (!readable(candidate.filePath)) return QStringLiteral("无权读取原文件");
  if (candidate.isPairedLivePhoto()) {
    const QString pair = candidate.livePhotoPairPath.value_or(QString());
    if (!exists(pair)) return QStringLiteral("实况照片缺少配对视频，已拒绝拆开写入");
    if (!readable(pair)) return QStringLiteral("实况照片配对视频不可读，已拒绝拆开写入");
  }
  return std::nullopt;
}

MediaPhotoKitSupport::ImportResult MediaPhotoKitSupport::importMediaCandidatesTransaction(
    SystemPhotoLibrary& library, const std::vector<ApplePhotoImportCandidate>& candidates) {
  using Kind = MediaImportTransactionError::Kind;
  // One bad file refuses the whole list, which is why the importer retries with lists of one.
  for (const ApplePhotoImportCandidate& candidate : candidates) {
    if (!exists(candidate.filePath)) return MediaImportTransactionError(Kind::PrimaryFileMissing, candidate.fileName, candidate.filePath);
    if (!readable(candidate.filePath)) {
      return MediaImportTransactionError(Kind::PrimaryFileUnreadable, candidate.fileName, candidate.filePath);
    }
    if (!candidate.isPairedLivePhoto()) continue;
    const QString pair = candidate.livePhotoPairPath.value_or(QString());
    // An empty pair path also fails here, so a live photo without its video is never written as a
    // lone still.
    if (!exists(pair)) return MediaImportTransactionError(Kind::LivePhotoPairMissing, candidate.fileName, pair);
    if (!readable(pair)) return MediaImportTransactionError(Kind::LivePhotoPairUnreadable, candidate.fileName, pair);
  }

  photolib::ChangeSet changes;
  for (const ApplePhotoImportCandidate& candidate : candidates) {
    photolib::AssetCreation creation;
    // Copies under each file's own name; a live photo's still and video become one asset.
    if (candidate.isPairedLivePhoto()) {
      // The loop above has refused every live photo without a pair path, so the optional holds a
      // value.
      const QString pair = *candidate.livePhotoPairPath;
      creation.resources = {{ResourceType::Photo, candidate.filePath, lastComponent(candidate.filePath)},
                            {ResourceType::PairedVideo, pair, lastComponent(pair)}};
    } else {
      creation.resources = {{candidate.isVideo() ? ResourceType::Video : ResourceType::Photo, candidate.filePath,
                             lastComponent(candidate.filePath)}};
    }
    changes.creations.push_back(std::move(creation));
  }
  // The creations stand in candidate order, which the returned identifiers are expected to follow.
  auto created = library.performChangesAndWait(changes);
  if (!created.ok()) return created.error();
  return created.value();
}
