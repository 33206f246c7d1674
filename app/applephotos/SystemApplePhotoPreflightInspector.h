#pragma once

#include "applephotos/ApplePhotoPreflightInspecting.h"

// The preflight's questions answered by this machine's file system.
class SystemApplePhotoPreflightInspector final : public ApplePhotoPreflightInspecting {
 public:
  bool fileExists(const QString& path) const override;
  bool isReadableFile(const QString& path) const override;
  std::optional<qint64> rootVolumeAvailableBytes() const override;
};
