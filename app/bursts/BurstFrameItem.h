#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One frame of a burst as the core service sends it. Only the file path is required;
// every other field is absent when the service left it out.
struct BurstFrameItem {
  QString filePath;
  std::optional<QString> fileName;
  std::optional<qint64> fileSize;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<QString> captureTime;
  std::optional<QString> cameraModel;
  std::optional<double> totalCullingScore;
  std::optional<qint64> recommendKeep;
  std::optional<QStringList> cullingReasons;
  std::optional<double> burstAvgGapSec;
  std::optional<double> burstVisualSim;
  std::optional<QString> burstVerifyMode;
  std::optional<qint64> burstBackupCopies;

  const QString& id() const { return filePath; }
  // The service recommends keeping the frame (only the value 1 counts).
  bool isRecommended() const;

  bool operator==(const BurstFrameItem&) const = default;
};
