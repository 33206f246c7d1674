#pragma once

#include "bursts/BurstFileChecking.h"

// The disk itself: stat, access and readdir, without sorting the listing.
class SystemBurstFileChecker final : public BurstFileChecking {
 public:
  bool fileExists(const QString& path) override;
  bool isReadableFile(const QString& path) override;
  QStringList contentsOfDirectory(const QString& path) override;
};
