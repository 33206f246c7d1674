#pragma once

#include "bursts/BurstDetector.h"
#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The library's bursts, grouped again after each index revision, folder by folder: a burst
// never spans folders, so a folder whose photos (and the stored measures) are as they were
// keeps the groups it had, and only the folders that changed are grouped and measured anew.
// Not thread-safe: its owner serialises the calls.
class BurstRegrouper {
 public:
  struct Group {
    nlohmann::json frames;
    std::string text;  // frames, as an answer writes them
    BurstDetector::First first;
  };
  struct Result {
    std::vector<std::shared_ptr<const Group>> groups;  // newest first
    std::vector<BurstMeasures::Stamp> unmeasured;       // candidates with neutral measures
  };

  // The groups of these frames (the index's, see BurstDetector::indexedFrames).
  Result regroup(Database& db, std::vector<BurstFrameInput> frames);

 private:
  struct Folder {
    std::string frames;  // what grouping read of its frames, in path order, as one string
    std::vector<std::shared_ptr<const Group>> groups;
    bool complete = false;  // every candidate had its stored measures
  };

  std::map<std::string, Folder> folders_;
  std::string measures_;  // what the stored measures were when the folders were grouped
};

}  // namespace orvane
