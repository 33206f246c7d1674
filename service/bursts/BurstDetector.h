#pragma once

#include "bursts/BurstMeasures.h"
#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One photo that may belong to a burst: what the index (or a folder's files) says of it.
struct BurstFrameInput {
  std::string path;
  std::string name;
  std::string folder;
  std::string camera;
  std::string captureTime;  // "yyyy:MM:dd HH:mm:ss"
  // Its fraction of a second, 0 to 999, as the index (or the file) holds it: what orders the
  // frames of one second, measured or not.
  std::optional<int> subSecMs;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  double mtime = 0;
  BurstMeasure measure;

  // The fraction of a second it was taken at: the index's, else the one its measuring read.
  std::optional<int> fraction() const { return subSecMs ? subSecMs : measure.subSecMs; }
};

// Finds bursts: frames of one camera in one folder, each taken at most kMaxGapMs after the
// one before, at least kMinFrames of them. Each frame is scored from its sharpness within the
// group and its exposure; the best one is recommended for keeping.
class BurstDetector {
 public:
  static constexpr std::int64_t kMaxGapMs = 1000;
  static constexpr std::size_t kMinFrames = 2;
  // Below this mean gap the shutter cadence alone confirms the burst.
  static constexpr double kCadenceGapSeconds = 0.5;

  // Seconds of a "yyyy:MM:dd HH:mm:ss" wall time since 1970 (as if UTC); absent when malformed.
  static std::optional<std::int64_t> wallSeconds(const std::string& captureTime);

  // The frames that have a neighbour of the same folder and camera within reach at the
  // precision of whole seconds: only these need measuring. Any order in; indexes out.
  static std::vector<std::size_t> candidates(const std::vector<BurstFrameInput>& frames);

  // A group's first frame, when it was taken (ms) and its path: what orders the groups.
  struct First {
    std::int64_t ms = 0;
    std::string path;
    // Listed before other: taken later, or at the same time with the lesser path.
    bool newerThan(const First& other) const;
  };

  // The "burst_groups" of an answer: lists of frame objects, newest burst first, frames in
  // the order they were taken. The frames' measures must be filled.
  static nlohmann::json groups(std::vector<BurstFrameInput> frames);

  // Candidates of the frames measured (through the measure cache) and grouped.
  static nlohmann::json detect(Database& db, std::vector<BurstFrameInput> frames);

  // The same without measuring: candidates not measured yet take neutral measures and are
  // handed back, to be measured in the background.
  struct Draft {
    nlohmann::json groups;
    std::vector<First> firsts;  // of each group
    std::vector<BurstMeasures::Stamp> unmeasured;
  };
  static Draft draft(Database& db, std::vector<BurstFrameInput> frames);

  // Bursts that are byte-exact copies of a burst listed before them (the card copied to a
  // backup disk) leave the list; the one they copy counts them in "burst_backup_copies" on
  // its frames. Copies are known from the duplicate search's digests (whose files have not
  // changed since), so nothing is read here but the index.
  static void mergeBackupCopies(Connection& db, nlohmann::json& groups);
  // The same, told rather than done: for each group, -1 when it copies one listed before it,
  // else how many later groups copy it.
  static std::vector<std::int64_t> backupCopies(Connection& db, const std::vector<const nlohmann::json*>& groups);

  // The index's photos that can form bursts, all of them or those of the given paths.
  static std::vector<BurstFrameInput> indexedFrames(Connection& db, const std::vector<std::string>* onlyPaths = nullptr);
};

}  // namespace orvane
