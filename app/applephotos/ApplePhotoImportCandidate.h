#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>

// One local file offered for import into the system photo library; a live photo travels as
// one candidate, its still in filePath and its video in livePhotoPairPath.
struct ApplePhotoImportCandidate {
  QString filePath;
  QString fileName;
  std::optional<qint64> fileSize;
  std::optional<qint64> width;
  std::optional<qint64> height;
  bool isRAW = false;
  std::optional<QString> mediaType;  // "video" marks a video
  std::optional<double> durationSec;
  std::optional<QString> contentIdentifier;
  std::optional<QString> livePhotoPairPath;

  const QString& id() const { return filePath; }
  bool isVideo() const;
  // Not a video, with a paired-video path that is not blank.
  bool isPairedLivePhoto() const;
  // "img_0001.heic|4032|3024": the name in lower case and the pixel size, 0 when unknown.
  QString photoIndexKey() const;

  bool operator==(const ApplePhotoImportCandidate&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.optional("fileSize", fileSize);
    f.optional("width", width);
    f.optional("height", height);
    f.required("isRAW", isRAW);
    f.optional("mediaType", mediaType);
    f.optional("durationSec", durationSec);
    f.optional("contentIdentifier", contentIdentifier);
    f.optional("livePhotoPairPath", livePhotoPairPath);
  }
};
