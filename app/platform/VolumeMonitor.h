#pragma once

#include "VolumeEvents.h"

#include <QMap>

class MountTable;

// Follows the mount table and reports user volumes: those mounted below /media, /run/media
// or /mnt.
class VolumeMonitor final : public VolumeEvents {
  Q_OBJECT
 public:
  explicit VolumeMonitor(QObject* parent = nullptr);

  static bool isUserVolume(const QString& mountPath);
  static VolumeMonitor& shared();

 private:
  void sync();

  MountTable* table_ = nullptr;
  QMap<QString, QString> volumes_;  // mount path -> name, as reported when mounted
};
