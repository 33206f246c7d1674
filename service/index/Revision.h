#pragma once

#include "index/Database.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The index's revision counters. Both only ever rise and survive restarts: clients keep
// high-water marks and would fall silent if a counter went back.
struct RevisionState {
  std::int64_t dbRevision = 0;
  std::int64_t changeSeq = 0;
  std::vector<std::string> changedDomains;
  std::string lastChangeAt;  // ISO 8601, empty before the first change
};

class Revision {
 public:
  static RevisionState read(Connection& db);
  // Records one change of the named domains ("gallery", "gps", "bursts", "duplicates",
  // "drives"); call inside the write transaction that made the change.
  static RevisionState bump(Connection& db, const std::set<std::string>& domains);
  // Every domain changed after revision `since`, in name order; every domain there is when
  // the log no longer reaches back that far.
  static std::vector<std::string> domainsSince(Connection& db, std::int64_t since);
  // How many revisions the log of changed domains keeps.
  static constexpr std::int64_t kLoggedRevisions = 1000;
};

}  // namespace orvane
