#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// A frame's pixels as a pane shows them: a full-resolution decode of its file or a preview.
// The image's size equals its pixel size (device pixel ratio 1).
struct BurstProDecodedImage {
  // The file that was decoded (a frame's paired partner, possibly).
  QString path;
  QImage image;
  int pixelWidth = 0;
  int pixelHeight = 0;
  // The bitmap has (nearly) the file's full pixel size, so 100 % is true 1:1.
  bool isOriginalFullResolution = false;

  QSizeF pixelSize() const { return QSizeF(pixelWidth, pixelHeight); }
  // "原片 1:1 · 6000×4000", or "预览 100% · …" for a preview.
  QString resolutionBadgeText() const;
  // What the pixels weigh in memory.
  qint64 byteCount() const { return image.sizeInBytes(); }

  // The image object itself is not compared.
  bool operator==(const BurstProDecodedImage& other) const {
    return path == other.path && pixelWidth == other.pixelWidth && pixelHeight == other.pixelHeight &&
           isOriginalFullResolution == other.isOriginalFullResolution;
  }
};
