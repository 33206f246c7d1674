#pragma once

#include <QString>

#include <optional>

// The file-system questions the import preflight asks; tests answer them themselves.
class ApplePhotoPreflightInspecting {
 public:
  virtual ~ApplePhotoPreflightInspecting() = default;
  virtual bool fileExists(const QString& path) const = 0;
  virtual bool isReadableFile(const QString& path) const = 0;
  // Free bytes of the volume holding the home folder; none when it cannot be read.
  virtual std::optional<qint64> rootVolumeAvailableBytes() const = 0;
};
