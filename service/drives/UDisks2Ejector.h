#pragma once

#include "drives/VolumeEjector.h"

namespace orvane {

// Eject through UDisks2, the desktop's disk service on D-Bus: Filesystem.Unmount on the block
// object whose MountPoints hold the volume, then Drive.PowerOff on its drive when the drive
// can be powered off. No program is run.
class UDisks2Ejector : public VolumeEjector {
 public:
  // An empty address means the system bus.
  explicit UDisks2Ejector(std::string busAddress = {});
  Result eject(const Volume& volume) override;

 private:
  std::string busAddress_;
};

}  // namespace orvane
