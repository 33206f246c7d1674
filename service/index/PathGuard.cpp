#include "index/PathGuard.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace orvane {

PathGuard::PathGuard(std::vector<std::string> roots) : roots_(std::move(roots)) {
  resolvedRoots_.reserve(roots_.size());
  for (const auto& root : roots_) resolvedRoots_.push_back(resolve(root));
}

PathGuard PathGuard::ofLibrary(Connection& db) {
  std::vector<std::string> roots;
  auto st = db.prepare("SELECT root_path FROM roots");
  while (st.step()) {
    if (!isSystemPlace(resolve(st.text(0)))) roots.push_back(st.text(0));
  }
  return PathGuard(std::move(roots));
}

bool PathGuard::isSystemPlace(const std::string& resolvedPath) {
  if (resolvedPath.empty() || resolvedPath == "/") return true;
  for (const char* system : {"/proc", "/sys", "/dev"}) {
    if (isUnder(resolvedPath, system)) return true;
  }
  return false;
}

bool PathGuard::isUserPlace(Connection& db, const std::string& dataDir, const std::string& resolvedFolder) {
  if (isSystemPlace(resolvedFolder)) return false;
  if (PathGuard(Indexer::excludedFolders(dataDir)).confines(resolvedFolder)) return false;
  std::vector<std::string> places = ofLibrary(db).roots();
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') places.emplace_back(home);
  for (const auto& mount : Volumes::mountPoints()) places.push_back(mount);
  return PathGuard(std::move(places)).confines(resolvedFolder);
}

const char* PathGuard::textFault(std::string_view path) {
  if (path.empty() || path[0] != '/') return "must be an absolute path";
  // The kernel ends a path at a NUL, so the text checked and the file opened would differ.
  if (path.find('\0') != std::string_view::npos) return "must not hold a NUL byte";
  // ".." after a link leads wherever the link points; no client needs it.
  for (size_t start = 0; start < path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (path.substr(start, slash - start) == "..") return "must not hold \"..\"";
    start = slash + 1;
  }
  return nullptr;
}

std::string PathGuard::requestPath(std::string path, std::string_view key) {
  if (const char* fault = textFault(path)) throw http::Refusal(400, std::string(key) + " " + fault);
  return path;
}

std::vector<std::string> PathGuard::requestPaths(std::vector<std::string> paths, std::string_view key) {
  for (auto& path : paths) path = requestPath(std::move(path), key);
  return paths;
}

std::string PathGuard::resolve(const std::string& path) {
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? std::string() : withoutTrailingSlashes(resolved.string());
}

bool PathGuard::confines(const std::string& resolvedPath) const {
  if (resolvedPath.empty()) return false;
  for (const auto& root : resolvedRoots_) {
    if (!root.empty() && isUnder(resolvedPath, root)) return true;
  }
  return false;
}

std::optional<std::string> PathGuard::resolvedInside(const std::string& path) const {
  std::string resolved = resolve(path);
  if (!confines(resolved)) return std::nullopt;
  return resolved;
}

std::optional<std::string> PathGuard::realFileInside(const std::string& path) const {
  char folder[PATH_MAX];
  if (!::realpath(parentOf(path).c_str(), folder) || !confines(folder)) return std::nullopt;
  return joinPath(folder, lastPathComponent(path));
}

bool PathGuard::walkReaches(const std::string& path, bool isFolder, const Scanner& walker) const {
  for (const auto& root : roots_) {
    if (!isUnder(path, root)) continue;
    if (path == withoutTrailingSlashes(root)) return true;
    if (!isFolder && (lastPathComponent(path)[0] == '.' || walker.isExcluded(path))) continue;
    const std::string folder = isFolder ? path : parentOf(path);
    if (folder == withoutTrailingSlashes(root) || walker.reaches(root, folder)) return true;
  }
  return false;
}

}  // namespace orvane
