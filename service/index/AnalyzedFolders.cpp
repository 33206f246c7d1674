#include "index/AnalyzedFolders.h"

#include "base/PathText.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace orvane {

namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::deque<std::string>& folders() {
  static std::deque<std::string> list;
  return list;
}

}  // namespace

void AnalyzedFolders::add(const std::string& resolvedFolder) {
  std::lock_guard guard(lock());
  auto& list = folders();
  list.erase(std::remove(list.begin(), list.end(), resolvedFolder), list.end());
  list.push_front(resolvedFolder);
  while (list.size() > kLimit) list.pop_back();
}

bool AnalyzedFolders::confines(const std::string& resolvedPath) {
  std::lock_guard guard(lock());
  const auto& list = folders();
  return std::any_of(list.begin(), list.end(), [&](const std::string& f) { return isUnder(resolvedPath, f); });
}

void AnalyzedFolders::clear() {
  std::lock_guard guard(lock());
  folders().clear();
}

}  // namespace orvane
