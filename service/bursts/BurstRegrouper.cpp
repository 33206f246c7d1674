#include "bursts/BurstRegrouper.h"

#include "base/JsonText.h"

#include <algorithm>
#include <cstdio>

namespace orvane {

namespace {

// What grouping reads of a folder's frames (in path order), as one string to compare with the
// next revision's. Each text goes in with its length, so no two readings give the same string.
std::string fingerprint(const std::vector<BurstFrameInput>& frames) {
  std::string key;
  const auto number = [&key](const std::optional<std::int64_t>& value) {
    key += value ? '1' : '0';
    const std::int64_t v = value.value_or(0);
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  for (const auto& f : frames) {
    for (const std::string* text : {&f.path, &f.name, &f.camera, &f.captureTime}) {
      number(static_cast<std::int64_t>(text->size()));
      key += *text;
    }
    number(f.subSecMs ? std::optional<std::int64_t>(*f.subSecMs) : std::nullopt);
    number(f.size);
    number(f.width);
    number(f.height);
    key.append(reinterpret_cast<const char*>(&f.mtime), sizeof f.mtime);
  }
  return key;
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
    std::string read = fingerprint(list);
    if (const auto it = folders_.find(name); it != folders_.end() && it->second.complete &&
                                             it->second.frames == read) {
      next.emplace(name, std::move(it->second));
      continue;
    }
    Folder folder;
    folder.frames = std::move(read);
    BurstDetector::Draft draft = BurstDetector::draft(db, std::move(list));
    folder.complete = draft.unmeasured.empty();
    for (auto& stamp : draft.unmeasured) result.unmeasured.push_back(std::move(stamp));
    for (std::size_t i = 0; i < draft.groups.size(); ++i) {
      auto group = std::make_shared<Group>();
      group->text = jsonText(draft.groups[i]);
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
