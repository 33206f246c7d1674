#include "base/WriteClaim.h"

#include "base/PathText.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace orvane {

namespace {

std::mutex claimsMutex;
std::unordered_set<std::string>& claimed() {
  static std::unordered_set<std::string> paths;
  return paths;
}

// The file under its folder's real path, so two writers that reached it by different names
// still meet.
std::string keyOf(const std::string& path) {
  const std::string folder = parentOf(path);
  char real[PATH_MAX];
  if (folder.empty() || ::realpath(folder.c_str(), real) == nullptr) return path;
  return joinPath(real, lastPathComponent(path));
}

}  // namespace

WriteClaim WriteClaim::take(const std::string& path) {
  if (path.empty()) return {};
  return takeResolved(keyOf(path));
}

WriteClaim WriteClaim::takeResolved(const std::string& realPath) {
  if (realPath.empty()) return {};
  std::string key = realPath;
  std::lock_guard lock(claimsMutex);
  if (!claimed().insert(key).second) return {};
  return WriteClaim(std::move(key));
}

WriteClaim::~WriteClaim() { release(); }

WriteClaim::WriteClaim(WriteClaim&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

WriteClaim& WriteClaim::operator=(WriteClaim&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void WriteClaim::release() {
  if (path_.empty()) return;
  std::lock_guard lock(claimsMutex);
  claimed().erase(path_);
  path_.clear();
}

}  // namespace orvane
