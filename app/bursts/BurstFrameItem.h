#pragma once

#include "gallery/GalleryStack.h"

#include <QString>
#include <QStringList>

#include <optional>

// One frame of a burst as the service sends it. The path is the frame's identity.
struct BurstFrameItem {
  QString filePath;
  std::optional<QString> fileName;
  std::optional<qint64> fileSize;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<QString> captureTime;  // shown as the service wrote it
  std::optional<QString> cameraModel;
  std::optional<double> totalCullingScore;
  std::optional<qint64> recommendKeep;  // 1: the service recommends keeping the frame
  std::optional<QStringList> cullingReasons;
  std::optional<double> burstAvgGapSec;
  std::optional<double> burstVisualSim;  // a percentage, shown unscaled
  std::optional<QString> burstVerifyMode;
  std::optional<qint64> burstBackupCopies;

  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.optional("fileName", fileName);
    f.optional("fileSize", fileSize);
    f.optional("width", width);
    f.optional("height", height);
    f.optional("captureTime", captureTime);
    f.optional("cameraModel", cameraModel);
    f.optional("totalCullingScore", totalCullingScore);
    f.optional("recommendKeep", recommendKeep);
    f.optional("cullingReasons", cullingReasons);
    f.optional("burstAvgGapSec", burstAvgGapSec);
    f.optional("burstVisualSim", burstVisualSim);
    f.optional("burstVerifyMode", burstVerifyMode);
    f.optional("burstBackupCopies", burstBackupCopies);
  }

  bool operator==(const BurstFrameItem&) const = default;

  const QString& id() const { return filePath; }
  QString displayName() const;
  bool isRecommended() const { return recommendKeep && *recommendKeep == 1; }
  std::optional<QString> scoreText() const;
  QString sizeText() const;
  GalleryStack asGalleryStack() const;
};
