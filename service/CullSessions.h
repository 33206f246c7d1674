#pragma once

#include "CullFolderReader.h"
#include "Database.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// What a new session is made of.
struct CullSessionSpec {
  std::string name;
  std::string folderPath;
  std::string date;
  std::int64_t truncated = 0;
  std::vector<CullShotGroup> groups;
};

// A decision as stored: flag "pick", "reject" or "none", rating 0…5, colour label or "".
struct CullDecisionValue {
  std::string flag = "none";
  std::int64_t rating = 0;
  std::string color;
};

// The cull sessions in the index database: sessions, their groups and photos, and the
// user's decisions. Reads take a read connection, writes run inside a write transaction.
// Replies are built in the wire form of the cull protocol, every required key present.
class CullSessions {
 public:
  static void create(Connection& db, const std::string& id, const CullSessionSpec& spec);
  static bool exists(Connection& db, const std::string& id);
  // Removes the session's data only; photo files and sidecars stay.
  static bool remove(Connection& db, const std::string& id);
  // Marks a change of the session now.
  static void touch(Connection& db, const std::string& id);

  // The whole session with its current decisions as JSON text, or none for an unknown id.
  static std::optional<std::string> session(Connection& db, const std::string& id);
  // One group with its photos, as JSON text; none when the session has no such group.
  static std::optional<std::string> group(Connection& db, const std::string& id, const std::string& groupId);
  // One photo with its decision, as JSON text.
  static std::optional<std::string> photo(Connection& db, const std::string& id, const std::string& path);
  static nlohmann::json summary(Connection& db, const std::string& id);
  // Every stored session with its live counters, the most recently changed first.
  static nlohmann::json overview(Connection& db);

  // The main and RAW files of the session's photos.
  static std::set<std::string> files(Connection& db, const std::string& id);
};

}  // namespace orvane
