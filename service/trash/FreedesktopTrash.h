#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// One file that lies in a Trash: where it came from, where it lies and its info file.
struct TrashedItem {
  std::string originalPath;
  std::string trashedPath;
  std::string infoPath;
  // What proves after a restart that this move claimed the slot: the mark its info file
  // carries ("X-Orvane-Claim=") and the inode of what moved (a rename keeps it). Empty and 0
  // for slots journaled before moves were marked.
  std::string claim;
  std::uint64_t inode = 0;
};

// The desktop Trash as the file managers keep it: the home Trash for files on the home
// device, a Trash at the top of any other volume, ".trashinfo" files beside. Files are only
// ever moved, never deleted: within a device by rename, across devices by copy, sync and
// compare before the source goes. Error texts are for the user. An instance finds each
// volume's Trash, and whether a folder lets its files go, once (a Trash folder that vanishes
// is made again): one instance serves one batch.
class FreedesktopTrash {
 public:
  // The user's home Trash ($XDG_DATA_HOME/Trash) and real user id.
  FreedesktopTrash();
  FreedesktopTrash(std::string homeTrash, uid_t uid);

  const std::string& homeTrash() const { return homeTrash_; }

  // Why a file did not come back: something stands at its original path.
  static constexpr const char* kTaken = "原位置已有同名文件，未覆盖。";

  // Called for each free Trash slot before it is claimed and the file moves, so a journal can
  // name where it goes and the claim that will prove it; false (with an error text) leaves the
  // file where it is.
  using BeforeMove = std::function<bool(const TrashedItem&, std::string& error)>;

  // A move in steps, for a batch that journals many slots at once: reserve() checks the file
  // as moveToTrash does and names a free slot for it (no other reserved slot of this instance
  // shares its names) without touching the disk; once the slot is on record, draft() may write
  // its info file's draft, so that the drafts of many slots reach the disk together; fill()
  // claims the slot with the draft on disk and moves the file there. When another program
  // takes the name in between, fill() names the next free one, which `again` must journal
  // before it is claimed. Each reserved slot is filled or forgotten once.
  struct Slot {
    TrashedItem item;
    std::string dir;  // the Trash folder holding "files" and "info"
    bool folder = false;
    int attempt = 1;   // the slot's names are the file's name with this number
    std::string info;  // the info file's text, with the move's claim
    bool drafted = false;  // its draft written by draft(), on its way to the disk
  };
  std::optional<Slot> reserve(const std::string& path, bool folder, std::string& error) const;
  // False, with the slot forgotten, when the draft cannot be written.
  bool draft(Slot& slot, std::string& error) const;
  std::optional<TrashedItem> fill(Slot& slot, std::string& error, const BeforeMove& again) const;
  // Gives up a reserved slot that will not be filled, and its draft.
  void forget(Slot& slot) const;

  // Moves a regular file (an absolute path without symbolic links or "..") to the Trash of
  // its volume. Nothing is moved when an error text is set.
  std::optional<TrashedItem> moveToTrash(const std::string& path, std::string& error,
                                         const BeforeMove& beforeMove = {}) const;
  // Moves a whole folder (not a link) to the Trash of its own volume, by one rename: a folder
  // is never copied across devices, so it is either wholly in the Trash or wholly in place.
  std::optional<TrashedItem> moveFolderToTrash(const std::string& path, std::string& error,
                                               const BeforeMove& beforeMove = {}) const;
  // The slot holds this file or folder: its info file names the origin and it lies there
  // (`slot` then tells what lies there).
  bool holds(const TrashedItem& item) const;
  bool holds(const TrashedItem& item, struct stat& slot) const;
  // Settles a move that BeforeMove journaled and a stop cut short: true when the slot holds
  // what this move put there (its info file carries the move's claim, and it holds the moved
  // file itself or, across disks, the copy this move placed in a name it held). A copy whose
  // very source still stands with the same bytes is finished: the source goes. A claim the
  // file never reached is taken back. Nothing this move cannot prove its own is touched, and
  // a slot journaled without a claim never counts when the file still stands in place.
  bool settleCutShort(const TrashedItem& item) const;
  // Puts a trashed file back and removes its info file; never replaces what now stands at
  // the original path. Nothing is moved when it returns false.
  bool restore(const TrashedItem& item, std::string& error) const;
  // restore() of an item that holds() has just confirmed, `slot` being what it found there.
  bool putBack(const TrashedItem& item, const struct stat& slot, std::string& error) const;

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

  // The Trash a file on `device` goes to, found once per device and volume top.
  std::optional<Target> targetFor(const std::string& path, dev_t device, std::string& error) const;
  std::optional<Target> findTarget(const std::string& path, dev_t device, std::string& error) const;
  std::optional<std::string> volumeTrash(const std::string& topdir) const;
  bool usableTrashDir(const std::string& dir) const;
  // 0 when files may leave the folder, else why not (errno); asked once per folder.
  int folderRefusal(const std::string& folder) const;
  std::optional<TrashedItem> move(const std::string& path, bool folder, std::string& error,
                                  const BeforeMove& beforeMove) const;
  // Names the slot's next free name from its attempt on, reserving it; false past the last.
  bool nextFreeName(Slot& slot) const;
  // The slot's info file written to its draft, on disk with `sync`, else on its way there.
  bool writeClaimDraft(const Slot& slot, bool sync, std::string& error) const;
  bool namesOrigin(const TrashedItem& item) const;

  std::string homeTrash_;
  uid_t uid_;
  mutable std::mutex mutex_;
  struct Found {
    dev_t device;
    Target target;
  };
  mutable std::vector<Found> targets_;
  mutable std::unordered_map<std::string, int> folders_;
  mutable std::unordered_set<std::string> reserved_;  // trashed paths of slots not yet claimed
};

}  // namespace orvane
