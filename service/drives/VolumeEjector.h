#pragma once

#include "base/Volumes.h"

#include <memory>
#include <string>

namespace orvane {

// Unmounts a volume and powers its drive off, the way the desktop's own eject does.
class VolumeEjector {
 public:
  struct Result {
    bool success = false;
    std::string message;  // for the user, either way
  };
  virtual ~VolumeEjector() = default;
  virtual Result eject(const Volume& volume) = 0;

  // The ejector the routes use: UDisks2 on the system bus, or on the bus at the address in
  // ORVANE_UDISKS_BUS_ADDRESS (a test's own).
  static std::unique_ptr<VolumeEjector> system();
};

}  // namespace orvane
