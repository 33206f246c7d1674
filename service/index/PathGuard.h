#pragma once

#include "index/Database.h"
#include "index/Scanner.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Path confinement: where a path named by a request may lead. Every route that takes a path
// checks its text first with requestPath() (absolute, no NUL byte, no ".." component), and
// everything it then opens, moves or indexes is judged by where it really lies:
//   - a file to read or move: its resolved path (links and all) against the registered roots,
//     themselves resolved — never the path as written (resolvedInside, realFileInside);
//   - a path a file watcher names: the walker's rule, so the index takes in from there exactly
//     what a scan of the roots would (walkReaches).
// A new route that takes a path:
//
//   const std::string asked = PathGuard::requestPath(body.text("path"), "path");
//   const auto real = PathGuard::ofLibrary(context.db.reader(), context.dataDir).resolvedInside(asked);
//   if (!real) return http::sendError(res, 403, "这张照片不在图库里。");
class PathGuard {
 public:
  // The registered roots as they are stored; each is also resolved now.
  explicit PathGuard(std::vector<std::string> roots);
  // The registered roots that, as they resolve now, lead into the home folder or onto a mounted
  // user volume (not a root registered as "/" by an older version, nor a link pointed since at
  // /usr/share); and whatever root holds them, it confines nothing in a Trash folder or in the
  // program's own folders.
  static PathGuard ofLibrary(Connection& db, const std::string& dataDir);

  // Whether a resolved folder is one the user may hand the service (a new root, a folder to
  // cull or to analyse for bursts): in the home folder, on a mounted user volume or in a root
  // of the index; never in a Trash folder (the home's, or a volume's ".Trash" or
  // ".Trash-<uid>"), the program's own folders, nor "/", /proc, /sys, /dev.
  static bool isUserPlace(Connection& db, const std::string& dataDir, const std::string& resolvedFolder);
  // The same rule with the home folder, the volumes, the roots and the program's own folders
  // read and resolved once, for a request that judges many folders.
  class UserPlaces;
  static UserPlaces userPlaces(Connection& db, const std::string& dataDir);
  static bool isSystemPlace(const std::string& resolvedPath);
  // The refusal of a root that fails that rule.
  static constexpr const char* kNoRootHere = "只能把个人文件夹、外接磁盘或图库里的文件夹加入图库。";

  // Why the text of a path may not name a file (not absolute, a NUL byte, a ".." component);
  // nullptr when it may.
  static const char* textFault(std::string_view path);
  // The path when its text may name a file; else throws http::Refusal (400).
  static std::string requestPath(std::string path, std::string_view key);
  static std::vector<std::string> requestPaths(std::vector<std::string> paths, std::string_view key);

  // The path with every link and ".." resolved as far as it exists; the rest as written.
  static std::string resolve(const std::string& path);

  const std::vector<std::string>& roots() const { return roots_; }
  // Whether a resolved path is a resolved root or lies inside one.
  bool confines(const std::string& resolvedPath) const;
  // The resolved path when it lies inside a root.
  std::optional<std::string> resolvedInside(const std::string& path) const;
  // A file's real path with its folder resolved and the file itself not followed (so a link
  // stays the link), when that folder lies inside a root; for moving the file.
  std::optional<std::string> realFileInside(const std::string& path) const;
  // A folder's real path, when it lies inside a root.
  std::optional<std::string> realFolderInside(const std::string& folder) const;

  // Whether a walk of the roots comes to the path: it is a root, or lies inside one with
  // every folder on the way below the root a real folder (no symbolic link, nothing hidden
  // or excluded) and, for a file, a name that is not hidden. The walker follows a link only
  // when the user chose it as the root itself.
  bool walkReaches(const std::string& path, bool isFolder, const Scanner& walker) const;

 private:
  // Whether a path has a volume's Trash folder, ".Trash" or ".Trash-<digits>", on its way.
  static bool inVolumeTrash(std::string_view path);
  // The program's own folders and the home's Trash, resolved.
  static std::vector<std::string> ownFolders(const std::string& dataDir);
  // Whether a resolved path is in the home folder or on a mounted user volume (`places`) and
  // in none of the places isUserPlace refuses: a user place whatever the roots are.
  static bool isHomeOrVolume(const PathGuard& places, const std::vector<std::string>& ownFolders,
                             const std::string& resolvedPath);
  static PathGuard homeAndVolumes();
  // ofLibrary over the home folder and volumes read once by the caller.
  static PathGuard ofLibrary(Connection& db, const std::string& dataDir, const PathGuard& places);

  std::vector<std::string> roots_;
  std::vector<std::string> resolvedRoots_;
  // Set by ofLibrary: confines() keeps out of these and of every volume's Trash.
  std::vector<std::string> keptOut_;
  bool keepsOut_ = false;
};

class PathGuard::UserPlaces {
 public:
  bool holds(const std::string& resolvedFolder) const;

 private:
  friend class PathGuard;
  UserPlaces(PathGuard places, PathGuard library) : places_(std::move(places)), library_(std::move(library)) {}
  PathGuard places_;
  PathGuard library_;
};

}  // namespace orvane
