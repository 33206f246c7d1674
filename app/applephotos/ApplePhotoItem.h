#pragma once

#include "applephotos/ApplePhotoImportCandidate.h"

#include "core/Json.h"

#include <QSet>
#include <QString>

#include <optional>

// A local photo or video missing from the system photo library, as the core service lists it
// (api/apple/photos/missing), with the texts and keys the workspace derives from it.
struct ApplePhotoItem {
  QString filePath;
  QString fileName;
  std::optional<qint64> fileSize;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> isRaw;  // 1 marks a RAW file; otherwise the extension decides
  std::optional<QString> captureTime;
  std::optional<QString> captureMonth;
  std::optional<QString> cameraModel;
  std::optional<double> mtime;  // seconds since 1970, UTC
  std::optional<QString> sourceVolume;
  std::optional<QString> mediaType;
  std::optional<double> durationSec;
  std::optional<QString> contentIdentifier;
  std::optional<QString> livePhotoPairPath;

  const QString& id() const { return filePath; }
  bool operator==(const ApplePhotoItem&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.optional("fileSize", fileSize);
    f.optional("width", width);
    f.optional("height", height);
    f.optional("isRaw", isRaw);
    f.optional("captureTime", captureTime);
    f.optional("captureMonth", captureMonth);
    f.optional("cameraModel", cameraModel);
    f.optional("mtime", mtime);
    f.optional("sourceVolume", sourceVolume);
    f.optional("mediaType", mediaType);
    f.optional("durationSec", durationSec);
    f.optional("contentIdentifier", contentIdentifier);
    f.optional("livePhotoPairPath", livePhotoPairPath);
  }

  // The 24 camera RAW extensions, lower case.
  static const QSet<QString>& rawExtensions();
  // The extension of a file name or path, lower-cased, is a RAW extension.
  static bool hasRAWExtension(const QString& fileNameOrPath);

  bool isRAWFile() const;
  bool isVideo() const;
  std::optional<QString> mediaBadgeText() const;
  // "img_0001.heic|4032|3024", 0 for an unknown size.
  QString photoIndexKey() const;
  ApplePhotoImportCandidate asImportCandidate() const;
  QString pixelText() const;   // "6000 × 4000" or "尺寸未知"
  QString sizeText() const;    // "5 MB", "1.5 GB" or "—"
  QString timeText() const;    // "2023-07-14" or "时间未知"
  QString sourceText() const;  // the volume or "本地"
  QString folderPath() const;
  QString folderName() const;  // or "根目录"
  // The folder's label in groups: short or generic names get their parent ("SD/DCIM").
  QString folderDisplayName() const;
  // "2023-07" from the capture month or time, else from the file time; none without either.
  std::optional<QString> monthKey() const;
};
