#pragma once

#include <QString>

#include <optional>

// The RAW twin of a stack: the RAW file kept together with its JPEG.
struct GalleryRawInfo {
  std::optional<QString> filePath;
  std::optional<QString> fileName;
  std::optional<QString> fileExt;
  std::optional<double> fileSizeMb;  // 1 MB = 1,048,576 bytes

  template <class F>
  void fields(F& f) {
    f.optional("filePath", filePath);
    f.optional("fileName", fileName);
    f.optional("fileExt", fileExt);
    f.optional("fileSizeMb", fileSizeMb);
  }

  bool operator==(const GalleryRawInfo&) const = default;
};
