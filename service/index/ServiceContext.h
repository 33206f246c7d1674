#pragma once

#include "index/Database.h"
#include "jobs/JobRegistry.h"

#include <string>

namespace orvane {

// What every endpoint family may use.
struct ServiceContext {
  Database& db;
  JobRegistry& jobs;
  std::string dataDir;  // the service's own folder (database, token, caches)
};

}  // namespace orvane
