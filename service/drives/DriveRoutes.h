#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

class VolumeEjector;

// The drives page: api/drives/overview, role, verify (status, stop), scan, eject, and the
// scan's status (api/scan/status). `ejector` is the system's when none is given.
void installDriveRoutes(httplib::Server& server, ServiceContext& context, std::shared_ptr<VolumeEjector> ejector = {});

}  // namespace orvane
