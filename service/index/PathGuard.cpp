/*
 * Judges paths by resolving their links first and then testing the result against lists of
 * resolved folders. A guard holds the roots as registered beside their resolved forms; confines()
 * works on the resolved ones, while walkReaches() works on the registered ones. ofLibrary() also
 * fills the kept-out folders, which then override whatever root contains them. Request paths pass
 * the text check before they are resolved, and the yes-or-no tests expect a path that resolve() or
 * realpath() has already produced.
 */
#include "index/PathGuard.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace orvane {

// A root that cannot be resolved is stored as an empty string, which confines() skips, so it
// admits nothing.
PathGuard::PathGuard(std::vector<std::string> roots) : roots_(std::move(roots)) {
  resolvedRoots_.reserve(roots_.size());
  for (const auto& root : roots_) resolvedRoots_.push_back(resolve(root));
}

namespace {

// Empty entries are passed over so that an unset folder cannot match a path.
bool underAny(const std::vector<std::string>& folders, const std::string& path) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return !folder.empty() && isUnder(path, folder); });
}

// A volume's Trash: ".Trash" shared by its users (one folder each inside), ".Trash-<uid>" a
// user's own.
bool isTrashName(std::string_view name) {
  constexpr std::string_view kPerUser = ".Trash-";
  if (name == ".Trash") return true;
  // The length test is needed because all_of is true for an empty range: ".Trash-" alone is not a
  // match, ".Trash-1000" is, and ".Trash-10a" is not.
  return name.size() > kPerUser.size() && name.starts_with(kPerUser) &&
         std::all_of(name.begin() + kPerUser.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

PathGuard PathGuard::ofLibrary(Connection& db, const std::string& dataDir) {
  return ofLibrary(db, dataDir, homeAndVolumes());
}

PathGuard PathGuard::ofLibrary(Connection& db, const std::string& dataDir, const PathGuard& places) {
  PathGuard guard({});
  // Filled before the loop, which already judges each root against these folders.
  guard.keptOut_ = ownFolders(dataDir);
  guard.keepsOut_ = true;
  auto st = db.prepare("SELECT root_path FROM roots");
  while (st.step()) {
    // Judged by where the root leads now: a link checked when it was registered may since
    // have been pointed anywhere. Kept as resolved here, so the check and the use agree.
    std::string resolved = resolve(st.text(0));
    // A root that does not resolve is empty here, counts as a system place and is left out.
    if (!isHomeOrVolume(places, guard.keptOut_, resolved)) continue;
    guard.roots_.push_back(st.text(0));
    guard.resolvedRoots_.push_back(std::move(resolved));
  }
  return guard;
}

// An empty path counts as a system place, so a path that resolve() failed on is refused along with
// "/".
bool PathGuard::isSystemPlace(const std::string& resolvedPath) {
  if (resolvedPath.empty() || resolvedPath == "/") return true;
  for (const char* system : {"/proc", "/sys", "/dev"}) {
    if (isUnder(resolvedPath, system)) return true;
  }
  return false;
}

// Compares whole components, so "/media/.Trash-1000/a" matches at its second name while
// "/media/my.Trash" does not. Without a further slash, the end of the text closes the last
// component.
bool PathGuard::inVolumeTrash(std::string_view path) {
  for (size_t start = 0; start < path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (isTrashName(path.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

std::vector<std::string> PathGuard::ownFolders(const std::string& dataDir) {
  std::vector<std::string> folders = Indexer::excludedFolders(dataDir);
  for (auto& folder : folders) {
    // Compared with resolved paths; as written when it does not resolve.
    if (std::string real = resolve(folder); !real.empty()) folder = std::move(real);
  }
  return folders;
}

// The guard returned has no kept-out folders: its confines() tests containment only, and
// isHomeOrVolume() adds the refusals.
PathGuard PathGuard::homeAndVolumes() {
  std::vector<std::string> places;
  // A home of "/" (some service accounts) would hold the whole system.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/' && !isSystemPlace(resolve(home))) {
    places.emplace_back(home);
  }
  for (auto& mount : Volumes::mountPoints()) places.push_back(std::move(mount));
  return PathGuard(std::move(places));
}

bool PathGuard::isHomeOrVolume(const PathGuard& places, const std::vector<std::string>& ownFolders,
                               const std::string& resolvedPath) {
  // Refusals come first because the home folder contains places such as its own Trash, which the
  // containment test below would accept.
  if (isSystemPlace(resolvedPath) || inVolumeTrash(resolvedPath) || underAny(ownFolders, resolvedPath)) return false;
  return places.confines(resolvedPath);
}

bool PathGuard::isUserPlace(Connection& db, const std::string& dataDir, const std::string& resolvedFolder) {
  return userPlaces(db, dataDir).holds(resolvedFolder);
}

PathGuard::UserPlaces PathGuard::userPlaces(Connection& db, const std::string& dataDir) {
  PathGuard places = homeAndVolumes();
  // The library is built while places is still intact; the next line moves both into the result.
  PathGuard library = ofLibrary(db, dataDir, places);
  return UserPlaces(std::move(places), std::move(library));
}

bool PathGuard::UserPlaces::holds(const std::string& resolvedFolder) const {
  // Reuses the kept-out folders the library guard already resolved, so judging many folders does
  // not resolve them again.
  return library_.confines(resolvedFolder) || isHomeOrVolume(places_, library_.keptOut_, resolvedFolder);
}

const char* PathGuard::textFault(std::string_view path) {
  if (path.empty() || path[0] != '/') return "应为绝对路径。";
  // The kernel ends a path at a NUL, so the text checked and the file opened would differ.
  if (path.find('\0') != std::string_view::npos) return "不能含有空字符。";
  // ".." after a link leads wherever the link points; no client needs it.
  for (size_t start = 0; start < path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    // Only a whole component counts: "/a/../b" is refused, "/a/..b" passes.
    if (path.substr(start, slash - start) == "..") return "不能含有“..”。";
    start = slash + 1;
  }
  return nullptr;
}

std::string PathGuard::requestPath(std::string path, std::string_view key) {
  if (const char* fault = textFault(path)) throw http::Refusal(400, "请求字段 " + std::string(key) + " " + fault);
  return path;
}

std::vector<std::string> PathGuard::requestPaths(std::vector<std::string> paths, std::string_view key) {
  // The first faulty path throws, so a list is accepted whole or not at all.
  for (auto& path : paths) path = requestPath(std::move(path), key);
  return paths;
}

// The path need not exist: the part that does has its links followed, and the rest is only
// normalised as text. A failure gives an empty string, which confines() rejects.
std::string PathGuard::resolve(const std::string& path) {
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? std::string() : withoutTrailingSlashes(resolved.string());
}

bool PathGuard::confines(const std::string& resolvedPath) const {
  if (resolvedPath.empty()) return false;
  // Tested before the roots, so a root that contains a Trash or one of the program's folders does
  // not let it in.
  if (keepsOut_ && (inVolumeTrash(resolvedPath) || underAny(keptOut_, resolvedPath))) return false;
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
  // Only the folder is resolved and must exist; the file's name is joined back unchecked, so the
  // caller still has to handle a missing file.
  const auto folder = realFolderInside(parentOf(path));
  if (!folder) return std::nullopt;
  return joinPath(*folder, lastPathComponent(path));
}

std::optional<std::string> PathGuard::realFolderInside(const std::string& folder) const {
  char real[PATH_MAX];
  // Unlike resolve(), realpath() fails when the folder does not exist, so a missing folder gives
  // nullopt.
  if (!::realpath(folder.c_str(), real) || !confines(real)) return std::nullopt;
  return std::string(real);
}

bool PathGuard::walkReaches(const std::string& path, bool isFolder, const Scanner& walker) const {
  for (const auto& root : roots_) {
    if (!isUnder(path, root)) continue;
    // Comes before the hidden-name test: a root the user chose is reached even if its own name is
    // hidden.
    if (path == withoutTrailingSlashes(root)) return true;
    // Moves on to the next root rather than returning, since nested roots may judge the same path
    // differently.
    if (!isFolder && (lastPathComponent(path)[0] == '.' || walker.isExcluded(path))) continue;
    const std::string folder = isFolder ? path : parentOf(path);
    // With root "/p", the file "/p/x.jpg" has the root as its folder and is accepted at once; for
    // "/p/a/x.jpg" the walker decides whether it reaches "/p/a".
    if (folder == withoutTrailingSlashes(root) || walker.reaches(root, folder)) return true;
  }
  return false;
}

}  // namespace orvane
