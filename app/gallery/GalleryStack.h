#pragma once

#include "GalleryPhoto.h"
#include "GalleryRawInfo.h"

#include <QString>

#include <optional>

// One library item as the gallery shows it: a display photo, its optional RAW twin and its
// optional live-photo video. The unit of the grid, of selection and of the Trash.
struct GalleryStack {
  QString stackId;
  GalleryPhoto displayPhoto;
  bool hasRaw = false;
  std::optional<GalleryRawInfo> rawInfo;
  std::optional<QString> category;
  std::optional<QString> camera;
  std::optional<QString> source;
  std::optional<bool> isLivePhoto;
  std::optional<QString> livePhotoVideoPath;
  std::optional<double> livePhotoVideoSizeMb;
  std::optional<qint64> livePhotoVideoBytes;

  template <class F>
  void fields(F& f) {
    f.required("stackId", stackId);
    f.required("displayPhoto", displayPhoto);
    f.required("hasRaw", hasRaw);
    f.optional("rawInfo", rawInfo);
    f.optional("category", category);
    f.optional("camera", camera);
    f.optional("source", source);
    f.optional("isLivePhoto", isLivePhoto);
    f.optional("livePhotoVideoPath", livePhotoVideoPath);
    f.optional("livePhotoVideoSizeMb", livePhotoVideoSizeMb);
    f.optional("livePhotoVideoBytes", livePhotoVideoBytes);
  }

  const QString& id() const { return stackId; }
  const QString& filePath() const { return displayPhoto.filePath; }
  const QString& fileName() const { return displayPhoto.fileName; }
  // A live photo with a video path to play.
  bool hasLivePhoto() const;
  // "▶ 1:05" / "▶ 视频" for videos, "实况" for live photos, else none.
  std::optional<QString> mediaBadgeText() const;

  bool operator==(const GalleryStack&) const = default;
};
