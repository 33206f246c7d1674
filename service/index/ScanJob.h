#pragma once

#include "index/ServiceContext.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane {

struct ScanRoot {
  std::string path;
  std::string label;
};

// The one scan job ("scan" in the job registry): registers the roots under `mode` when the job
// starts, then walks and indexes each in turn until done or stopped. Empty while a scan runs.
std::shared_ptr<Job> startScanJob(ServiceContext& context, const std::vector<ScanRoot>& roots, const std::string& mode,
                                  nlohmann::json params);

}  // namespace orvane
