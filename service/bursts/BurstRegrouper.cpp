#include "bursts/BurstRegrouper.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace orvane {

namespace {

bool sameFrame(const BurstFrameInput& a, const BurstFrameInput& b) {
  return std::tie(a.path, a.name, a.camera, a.captureTime, a.size, a.width, a.height, a.mtime) ==
         std::tie(b.path, b.name, b.camera, b.captureTime, b.size, b.width, b.height, b.mtime);
}

bool sameFrames(const std::vector<BurstFrameInput>& a, const std::vector<BurstFrameInput>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameFrame);
}

// A summary of the stored measures that moves whenever one is added, replaced or dropped: the
// measuring job stores without a new revision, and a folder grouped before must see them.
std::string measuresSummary(Connection& db) {
  auto st = db.prepare(
      "SELECT count(*), max(rowid), total(rowid), total(sharpness), total(brightness), total(highlights), "
      "total(shadows), total(coalesce(subsec_ms, 0)) FROM burst_measures");
  std::string text;
  if (!st.step()) return text;
  for (int column = 0; column < 8; ++column) {
    char value[40];
    std::snprintf(value, sizeof value, "%.17g;", st.real(column));
    text += value;
  }
  return text;
}

}  // namespace

BurstRegrouper::Result BurstRegrouper::regroup(Database& db, std::vector<BurstFrameInput> frames) {
  std::map<std::string, std::vector<BurstFrameInput>> byFolder;
  for (auto& frame : frames) byFolder[frame.folder].push_back(std::move(frame));
  frames.clear();

  const std::string measures = measuresSummary(db.reader());
  if (measures != measures_) folders_.clear();
  measures_ = measures;

  Result result;
  std::map<std::string, Folder> next;
  for (auto& [name, list] : byFolder) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (const auto it = folders_.find(name); it != folders_.end() && it->second.complete &&
                                             sameFrames(it->second.frames, list)) {
      next.emplace(name, std::move(it->second));
      continue;
    }
    Folder folder;
    folder.frames = list;
    BurstDetector::Draft draft = BurstDetector::draft(db, std::move(list));
    folder.complete = draft.unmeasured.empty();
    for (auto& stamp : draft.unmeasured) result.unmeasured.push_back(std::move(stamp));
    for (std::size_t i = 0; i < draft.groups.size(); ++i) {
      auto group = std::make_shared<Group>();
      group->text = draft.groups[i].dump();
      group->frames = std::move(draft.groups[i]);
      group->first = std::move(draft.firsts[i]);
      folder.groups.push_back(std::move(group));
    }
    next.emplace(name, std::move(folder));
  }
  folders_ = std::move(next);

  for (const auto& [name, folder] : folders_) {
    result.groups.insert(result.groups.end(), folder.groups.begin(), folder.groups.end());
  }
  std::sort(result.groups.begin(), result.groups.end(),
            [](const auto& a, const auto& b) { return a->first.newerThan(b->first); });
  return result;
}

}  // namespace orvane
