#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

// One file that lies in a Trash: where it came from, where it lies and its info file.
struct TrashedItem {
  std::string originalPath;
  std::string trashedPath;
  std::string infoPath;
};

// The desktop Trash as the file managers keep it: the home Trash for files on the home
// device, a Trash at the top of any other volume, ".trashinfo" files beside. Files are only
// ever moved, never deleted: within a device by rename, across devices by copy, sync and
// compare before the source goes. Error texts are for the user.
class FreedesktopTrash {
 public:
  // The user's home Trash ($XDG_DATA_HOME/Trash) and real user id.
  FreedesktopTrash();
  FreedesktopTrash(std::string homeTrash, uid_t uid);

  const std::string& homeTrash() const { return homeTrash_; }

  // Called for each Trash slot before it is claimed and the file moves, so a journal can name
  // where it goes; false (with an error text) leaves the file where it is.
  using BeforeMove = std::function<bool(const TrashedItem&, std::string& error)>;

  // Moves a regular file (an absolute path without symbolic links or "..") to the Trash of
  // its volume. Nothing is moved when an error text is set.
  std::optional<TrashedItem> moveToTrash(const std::string& path, std::string& error,
                                         const BeforeMove& beforeMove = {}) const;
  // Moves a whole folder (not a link) to the Trash of its own volume, by one rename: a folder
  // is never copied across devices, so it is either wholly in the Trash or wholly in place.
  std::optional<TrashedItem> moveFolderToTrash(const std::string& path, std::string& error,
                                               const BeforeMove& beforeMove = {}) const;
  // The slot holds this file or folder: its info file names the origin and it lies there.
  bool holds(const TrashedItem& item) const;
  // Takes back the claim on a slot that the file never reached (its info file), if it is ours:
  // it names this file, or it is still empty.
  void dropClaim(const TrashedItem& item) const;
  // Puts a trashed file back and removes its info file; never replaces what now stands at
  // the original path. Nothing is moved when it returns false.
  bool restore(const TrashedItem& item, std::string& error) const;

  // "Path=" values: every byte but unreserved characters and '/' as %XX.
  static std::string encodePath(const std::string& path);
  static std::optional<std::string> decodePath(const std::string& encoded);
  // The text of an info file; the date in local time.
  static std::string infoText(const std::string& encodedPath, std::time_t deletedAt);

 private:
  struct Target {
    std::string dir;     // the Trash folder holding "files" and "info"
    std::string topdir;  // the volume top for relative "Path=" values; empty for the home Trash
  };

  std::optional<Target> targetFor(const std::string& path, dev_t device, std::string& error) const;
  std::optional<std::string> volumeTrash(const std::string& topdir) const;
  bool usableTrashDir(const std::string& dir) const;
  std::optional<TrashedItem> move(const std::string& path, bool folder, std::string& error,
                                  const BeforeMove& beforeMove) const;
  // Claims a name in the Trash with its info file, then moves the file or folder there.
  std::optional<TrashedItem> place(const std::string& path, const Target& target, std::string& error,
                                   const BeforeMove& beforeMove) const;
  bool namesOrigin(const TrashedItem& item) const;

  std::string homeTrash_;
  uid_t uid_;
};

}  // namespace orvane
