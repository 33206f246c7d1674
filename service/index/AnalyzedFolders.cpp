#include "index/AnalyzedFolders.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

namespace orvane {

namespace {

struct Analysed {
  std::string folder;
  std::set<std::string> photos;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::deque<Analysed>& folders() {
  static std::deque<Analysed> list;
  return list;
}

}  // namespace

void AnalyzedFolders::add(const std::string& resolvedFolder, std::vector<std::string> photos) {
  std::lock_guard guard(lock());
  auto& list = folders();
  std::erase_if(list, [&](const Analysed& a) { return a.folder == resolvedFolder; });
  list.push_front({resolvedFolder, {std::make_move_iterator(photos.begin()), std::make_move_iterator(photos.end())}});
  while (list.size() > kLimit) list.pop_back();
}

bool AnalyzedFolders::holds(const std::string& resolvedPath) {
  std::lock_guard guard(lock());
  const auto& list = folders();
  return std::any_of(list.begin(), list.end(), [&](const Analysed& a) { return a.photos.contains(resolvedPath); });
}

void AnalyzedFolders::clear() {
  std::lock_guard guard(lock());
  folders().clear();
}

}  // namespace orvane
