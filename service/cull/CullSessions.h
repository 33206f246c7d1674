#pragma once

#include "cull/CullFolderReader.h"
#include "index/Database.h"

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
  // The folder the session reads; none for an unknown id.
  static std::optional<std::string> folder(Connection& db, const std::string& id);

  // Stores a photo's whole decision; false when the session holds no photo at that path.
  static bool decide(Connection& db, const std::string& id, const std::string& path, const CullDecisionValue& value);
  // {"flag", "rating", "color", "updated_at"} of a photo as stored.
  static nlohmann::json decision(Connection& db, const std::string& id, const std::string& path);
  // Clears every flag and rating of the session; colour labels stay.
  static void resetDecisions(Connection& db, const std::string& id);

  // Takes files that left the disk out of the session: a photo whose main file went is
  // removed (its RAW twin, when it stays, becomes the photo), a RAW twin that went is
  // forgotten, groups left empty go, and a best photo that went is replaced by the first one
  // left. Returns the number of photos removed.
  static std::int64_t removeFiles(Connection& db, const std::string& id, const std::set<std::string>& gone);
  static std::int64_t photoCount(Connection& db, const std::string& id);

  // A session's photos with their decisions, in session order, for hand-off and analysis.
  struct PhotoRow {
    std::string path;
    std::string rawPath;
    bool isRaw = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    CullDecisionValue decision;
  };
  static std::vector<PhotoRow> photos(Connection& db, const std::string& id,
                                      const std::optional<std::string>& groupId = std::nullopt);
  static bool hasGroup(Connection& db, const std::string& id, const std::string& groupId);

  // One photo's analysis: a 0–100 score, reason words and the measured signals (JSON text).
  struct PhotoAnalysis {
    std::string path;
    double score = 0;
    std::vector<std::string> reasons;
    nlohmann::json metrics;
    bool best = false;
  };
  // Stores a group's analysis: the photos' results, the best photo and the group's record.
  static void storeAnalysis(Connection& db, const std::string& id, const std::string& groupId,
                            const std::vector<PhotoAnalysis>& photos, const nlohmann::json& analysis);

  // Marks the session handed off, with the summary of that hand-off.
  static void markHandedOff(Connection& db, const std::string& id, const nlohmann::json& handoff,
                            const std::string& at);
};

}  // namespace orvane
