#include "Schema.h"

namespace orvane {

const std::vector<std::string>& schemaSteps() {
  static const std::vector<std::string> steps = {
      // 1: counters that only ever rise, kept across restarts.
      R"sql(
        CREATE TABLE meta (
          key TEXT PRIMARY KEY,
          value TEXT NOT NULL
        );
        INSERT INTO meta (key, value) VALUES ('db_revision', '0'), ('change_seq', '0'),
          ('changed_domains', '[]'), ('last_change_at', '');
      )sql",
  };
  return steps;
}

}  // namespace orvane
