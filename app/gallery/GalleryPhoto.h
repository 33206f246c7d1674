#pragma once

#include <QString>

#include <optional>

// One file of the library, a photo or a video, with its metadata. The service sends the
// capture month and time as text and they are shown as they stand.
struct GalleryPhoto {
  QString filePath;  // absolute path; also the photo's identity
  QString fileName;
  std::optional<qint64> fileSize;  // bytes
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<QString> captureMonth;
  std::optional<QString> captureTime;
  std::optional<QString> cameraModel;
  std::optional<QString> lensModel;
  std::optional<qint64> isRaw;        // an integer flag, never a JSON boolean
  std::optional<qint64> isPanoramic;  // an integer flag
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<QString> semanticCategory;
  std::optional<QString> sourceRoot;
  std::optional<double> mtime;  // seconds since 1970-01-01 UTC
  std::optional<QString> mediaType;  // "video" in any letter case marks a video
  std::optional<double> durationSec;
  std::optional<QString> contentIdentifier;
  std::optional<QString> livePhotoPairPath;

  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.optional("fileSize", fileSize);
    f.optional("width", width);
    f.optional("height", height);
    f.optional("captureMonth", captureMonth);
    f.optional("captureTime", captureTime);
    f.optional("cameraModel", cameraModel);
    f.optional("lensModel", lensModel);
    f.optional("isRaw", isRaw);
    f.optional("isPanoramic", isPanoramic);
    f.optional("latitude", latitude);
    f.optional("longitude", longitude);
    f.optional("semanticCategory", semanticCategory);
    f.optional("sourceRoot", sourceRoot);
    f.optional("mtime", mtime);
    f.optional("mediaType", mediaType);
    f.optional("durationSec", durationSec);
    f.optional("contentIdentifier", contentIdentifier);
    f.optional("livePhotoPairPath", livePhotoPairPath);
  }

  const QString& id() const { return filePath; }
  bool isVideo() const;
  std::optional<QString> durationText() const;
  // "6000 × 4000", or "—" without a positive width and height.
  QString pixelText() const;
  // "48 KB" below 1 MB, "12.3 MB", "1.0 GB" from 1024 MB up, or "—" without a positive size.
  QString fileSizeText() const;
  // The capture time as people write it ("2025-03-30 11:49:58"), or "时间未知" when it is
  // absent, empty or says "未知".
  QString captureText() const;
  // "31.2304°N  121.4737°E" for a photo with a position.
  std::optional<QString> positionText() const;

  bool operator==(const GalleryPhoto&) const = default;
};
