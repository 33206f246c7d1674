#pragma once

#include <QString>
#include <QStringList>

// Every disk question of pro culling goes through this, so a slow or dead disk can be
// stood in for. Calls may block on a sleeping disk: ask only from worker threads.
class BurstFileChecking {
 public:
  virtual ~BurstFileChecking() = default;
  virtual bool fileExists(const QString& path) = 0;
  virtual bool isReadableFile(const QString& path) = 0;
  // Entry names (not paths) in the folder's own order; empty when it cannot be listed.
  virtual QStringList contentsOfDirectory(const QString& path) = 0;
};
