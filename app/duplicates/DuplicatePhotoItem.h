#pragma once

#include <QString>

#include <optional>

// One file of a duplicate group, as the service reports it; its path is its identity.
struct DuplicatePhotoItem {
  QString filePath;
  std::optional<QString> fileName;
  std::optional<qint64> fileSize;  // bytes
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<QString> captureTime;  // shown as sent, never parsed
  std::optional<QString> cameraModel;

  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.optional("fileName", fileName);
    f.optional("fileSize", fileSize);
    f.optional("width", width);
    f.optional("height", height);
    f.optional("captureTime", captureTime);
    f.optional("cameraModel", cameraModel);
  }

  bool operator==(const DuplicatePhotoItem&) const = default;

  const QString& id() const { return filePath; }
  // The file name when the service gave a non-empty one, else the path's last component.
  QString displayName() const;
  // The name of the folder that holds the file.
  QString folderLabel() const;
  // "<volume or 本机> · <folder>".
  QString locationLabel() const;
  // "6000 × 4000", or "—" without two positive dimensions.
  QString pixelText() const;
  // "512 KB" below 1 MiB, else "12.3 MB"; "—" without a positive size.
  QString sizeText() const;
};
