#pragma once

#include "base/Volumes.h"
#include "base/DriveRoles.h"
#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// The drives page's picture of the library: every volume the service knows (mounted now, known
// by a saved role, or only through the paths of the index), how many of the local photos'
// contents also sit on one, and the local folders whose photos have no copy on any. Content
// is matched by the full digests of the content-hash store (what verification and the
// duplicate search fill in), so a photo counts once it has been read.
struct DriveOverviewInput {
  std::vector<Volume> connected;
  DriveRoles::Map roles;
  std::string roleError;
  double now = 0;  // seconds since 1970, for "generated_at"
};

nlohmann::json buildDriveOverview(Connection& db, const DriveOverviewInput& input);

// The folders listed as at risk, at most.
constexpr std::size_t kMaxRiskFolders = 8;

// Seconds since 1970 as ISO 8601 UTC with whole seconds ("2026-12-14T21:00:05Z").
std::string isoUtc(double seconds);

}  // namespace orvane
