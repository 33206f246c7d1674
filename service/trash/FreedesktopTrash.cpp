#include "trash/FreedesktopTrash.h"

#include "base/PathText.h"
#include "base/PosixFile.h"
#include "base/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// Enough for any real pile of same-named files, and a bound on a folder full of leftovers.
constexpr int kMaxNameAttempts = 10000;
// The info file's key for the mark of the move that claimed the slot; other programs ignore
// keys they do not know.
constexpr std::string_view kClaimKey = "X-Orvane-Claim";

// What the user reads when the system refused a step.
std::string reasonFor(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "没有权限：所在文件夹只读或受保护。";
    case EROFS:
      return "所在磁盘为只读，无法移动文件。";
    case EBUSY:
    case ETXTBSY:
      return "文件正在使用中，无法移动。";
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足，无法移到回收站。";
    case ENOENT:
    case ENOTDIR:
      return "文件不存在。";
    case EIO:
      return "读写磁盘时出错。";
    default:
      return "无法移动文件：" + errnoText(err);
  }
}

bool isDirNotLink(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a private folder when it is missing; true when a real folder stands there.
bool ensurePrivateDir(const std::string& path) {
  struct stat st {};
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isDirNotLink(path, st);
}

bool sameContent(int a, int b) {
  if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
  std::vector<char> left(1 << 20), right(1 << 20);
  for (;;) {
    const ssize_t n = readFull(a, left.data(), left.size());
    const ssize_t m = readFull(b, right.data(), right.size());
    if (n < 0 || m < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(left.data(), right.data(), static_cast<size_t>(n)) != 0) return false;
  }
}

// Creates the missing folders above and at path; false with errno set when one cannot be made.
bool makeFolders(const std::string& path, mode_t mode) {
  std::vector<std::string> missing;
  struct stat st {};
  for (std::string p = path; p != "/" && ::lstat(p.c_str(), &st) != 0 && errno == ENOENT; p = parentOf(p)) {
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

enum class Move { Done, Conflict, Failed };

Move moveNoReplace(const std::string& from, const std::string& to, int& err) {
  err = renameNoReplace(from, to);
  return err == 0 ? Move::Done : err == EEXIST ? Move::Conflict : Move::Failed;
}

// Across devices: a hidden copy beside the target, synced and compared with the source,
// takes the target's name; only then does the source go. Any failure removes the copy.
Move copyAcross(const std::string& from, const std::string& to, std::string& error) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!source.ok() || ::fstat(source.get(), &st) != 0) {
    error = reasonFor(errno);
    return Move::Failed;
  }
  std::string temp = joinPath(parentOf(to), ".orvane-move-XXXXXX");
  Fd copy(::mkostemp(temp.data(), O_CLOEXEC));
  if (!copy.ok()) {
    error = reasonFor(errno);
    return Move::Failed;
  }
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    error = reasonFor(err);
    return Move::Failed;
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = readSome(source.get(), buffer.data(), buffer.size());
    if (n < 0) return fail(errno);
    if (n == 0) break;
    if (!writeAll(copy.get(), buffer.data(), static_cast<size_t>(n))) return fail(errno);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(copy.get(), st.st_mode & 07777) != 0 || ::futimens(copy.get(), times) != 0 ||
      ::fsync(copy.get()) != 0) {
    return fail(errno);
  }
  struct stat written {};
  if (::fstat(copy.get(), &written) != 0 || written.st_size != st.st_size || !sameContent(source.get(), copy.get())) {
    ::unlink(temp.c_str());
    error = "复制后校验不一致，原文件未移动。";
    return Move::Failed;
  }
  int err = 0;
  const Move placed = moveNoReplace(temp, to, err);
  if (placed != Move::Done) {
    ::unlink(temp.c_str());
    if (placed == Move::Failed) error = reasonFor(err);
    return placed;
  }
  syncFolder(parentOf(to));
  if (::unlink(from.c_str()) != 0) {
    const int unlinkErr = errno;
    ::unlink(to.c_str());
    error = reasonFor(unlinkErr);
    return Move::Failed;
  }
  return Move::Done;
}

// Moves a file without ever replacing what stands at `to`; err is the rename's.
Move moveFile(const std::string& from, const std::string& to, std::string& error, int& err) {
  const Move moved = moveNoReplace(from, to, err);
  if (moved == Move::Failed && err == EXDEV) return copyAcross(from, to, error);
  if (moved == Move::Failed) error = reasonFor(err);
  return moved;
}

// "IMG_1.JPG", then "IMG_1.2.JPG", "IMG_1.3.JPG" …
// The info file is named after the trashed file plus ".trashinfo", and both must fit the file
// system's 255 bytes: a longer name is shortened in the Trash (its info keeps the whole path),
// at a character boundary and keeping its extension. Eighty-some Chinese characters reach it.
constexpr std::size_t kLongestTrashName = 255 - std::string_view(".trashinfo").size();
constexpr std::size_t kLongestExtension = 16;

std::string candidateName(const std::string& name, int attempt) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  const std::string number = attempt == 1 ? std::string() : "." + std::to_string(attempt);
  const std::string candidate = name.substr(0, dot) + number + name.substr(dot);
  if (candidate.size() <= kLongestTrashName) return candidate;
  // Too long: an extension past its usual length counts as part of the name.
  if (name.size() - dot > kLongestExtension) dot = name.size();
  const std::string tail = number + name.substr(dot);
  return std::string(utf8Prefix(name.substr(0, dot), kLongestTrashName - tail.size())) + tail;
}

// The first value of a key in the info file's "[Trash Info]" section, as written.
std::optional<std::string> infoValue(const std::string& infoPath, std::string_view key) {
  // An info file is a few lines; one far larger is no info file of a move.
  constexpr std::size_t kLargest = 64 * 1024;
  Fd in(::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return std::nullopt;
  // Most fit a page: the rest of the largest is read only for one that fills it.
  constexpr std::size_t kUsual = 4096;
  std::string text(kUsual, '\0');
  ssize_t n = readFull(in.get(), text.data(), text.size());
  if (n == static_cast<ssize_t>(kUsual)) {
    text.resize(kLargest);
    const ssize_t more = readFull(in.get(), text.data() + kUsual, kLargest - kUsual);
    n = more < 0 ? more : n + more;
  }
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  bool inSection = false;
  const std::string prefix = std::string(key) + "=";
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '[') inSection = line == "[Trash Info]";
    if (inSection && line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
  }
  return std::nullopt;
}

// A mark no other move shares.
std::string newClaim() {
  std::random_device random;
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()),
                static_cast<unsigned>(random()), static_cast<unsigned>(random()));
  return text;
}

// Where a move writes its info file before it takes a slot's name: hidden, and not a
// ".trashinfo", so file managers pass it over.
std::string claimDraft(const std::string& infoFolder, const std::string& claim) {
  return joinPath(infoFolder, ".orvane-claim-" + claim);
}

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool sameBytes(const std::string& a, const std::string& b) {
  Fd left(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  Fd right(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return left.ok() && right.ok() && sameContent(left.get(), right.get());
}

std::string homeTrashFromEnvironment() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return joinPath(data, "Trash");
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/Trash";
}

}  // namespace

FreedesktopTrash::FreedesktopTrash() : FreedesktopTrash(homeTrashFromEnvironment(), ::getuid()) {}

FreedesktopTrash::FreedesktopTrash(std::string homeTrash, uid_t uid) : homeTrash_(std::move(homeTrash)), uid_(uid) {}

std::string FreedesktopTrash::encodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> FreedesktopTrash::decodePath(const std::string& encoded) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = digit(encoded[i + 1]);
    const int low = digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string FreedesktopTrash::infoText(const std::string& encodedPath, std::time_t deletedAt) {
  std::tm tm{};
  localtime_r(&deletedAt, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=" + date + "\n";
}

bool FreedesktopTrash::usableTrashDir(const std::string& dir) const {
  struct stat st {};
  if (!ensurePrivateDir(dir) || !isDirNotLink(dir, st) || st.st_uid != uid_) return false;
  return ensurePrivateDir(joinPath(dir, "files")) && ensurePrivateDir(joinPath(dir, "info")) &&
         ::access(joinPath(dir, "files").c_str(), W_OK | X_OK) == 0 && ::access(joinPath(dir, "info").c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> FreedesktopTrash::volumeTrash(const std::string& topdir) const {
  // A shared ".Trash" counts only when an administrator made it a real, sticky folder.
  const std::string shared = joinPath(topdir, ".Trash");
  struct stat st {};
  if (isDirNotLink(shared, st) && (st.st_mode & S_ISVTX)) {
    const std::string mine = joinPath(shared, std::to_string(uid_));
    if (usableTrashDir(mine)) return mine;
  }
  const std::string own = joinPath(topdir, ".Trash-" + std::to_string(uid_));
  if (usableTrashDir(own)) return own;
  return std::nullopt;
}

std::optional<FreedesktopTrash::Target> FreedesktopTrash::targetFor(const std::string& path, dev_t device,
                                                                    std::string& error) const {
  {
    std::lock_guard lock(mutex_);
    for (const Found& found : targets_) {
      // The home Trash takes any file of its device; a volume's, those under its top.
      if (found.device == device && (found.target.topdir.empty() || isUnder(path, found.target.topdir))) {
        return found.target;
      }
    }
  }
  auto target = findTarget(path, device, error);
  if (target) {
    std::lock_guard lock(mutex_);
    targets_.push_back({device, *target});
  }
  return target;
}

std::optional<FreedesktopTrash::Target> FreedesktopTrash::findTarget(const std::string& path, dev_t device,
                                                                     std::string& error) const {
  makeFolders(parentOf(homeTrash_), 0700);
  const bool home = usableTrashDir(homeTrash_);
  struct stat homeSt {};
  if (home && ::stat(homeTrash_.c_str(), &homeSt) == 0 && homeSt.st_dev == device) return Target{homeTrash_, {}};

  // The volume's top: the highest folder above the file on the same device.
  std::string topdir = parentOf(path);
  while (topdir != "/") {
    struct stat up {};
    if (::stat(parentOf(topdir).c_str(), &up) != 0 || up.st_dev != device) break;
    topdir = parentOf(topdir);
  }
  if (auto dir = volumeTrash(topdir)) return Target{*dir, topdir};
  if (home) return Target{homeTrash_, {}};
  error = "找不到可用的回收站。";
  return std::nullopt;
}

int FreedesktopTrash::folderRefusal(const std::string& folder) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = folders_.find(folder); found != folders_.end()) return found->second;
  }
  const int refusal = ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  std::lock_guard lock(mutex_);
  folders_.emplace(folder, refusal);
  return refusal;
}

std::optional<TrashedItem> FreedesktopTrash::moveToTrash(const std::string& path, std::string& error,
                                                         const BeforeMove& beforeMove) const {
  return move(path, false, error, beforeMove);
}

std::optional<TrashedItem> FreedesktopTrash::moveFolderToTrash(const std::string& path, std::string& error,
                                                               const BeforeMove& beforeMove) const {
  return move(path, true, error, beforeMove);
}

std::optional<TrashedItem> FreedesktopTrash::move(const std::string& path, bool folder, std::string& error,
                                                  const BeforeMove& beforeMove) const {
  auto slot = reserve(path, folder, error);
  if (!slot) return std::nullopt;
  if (beforeMove && !beforeMove(slot->item, error)) {
    forget(*slot);
    return std::nullopt;
  }
  return fill(*slot, error, beforeMove);
}

std::optional<FreedesktopTrash::Slot> FreedesktopTrash::reserve(const std::string& path, bool folder,
                                                                std::string& error) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    error = reasonFor(errno);
    return std::nullopt;
  }
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    error = folder ? "不是文件夹，未移动。" : "不是普通文件，未移动。";
    return std::nullopt;
  }
  // A folder that refuses changes would at best leave a copy behind; ask before touching anything.
  if (const int refusal = folderRefusal(parentOf(path)); refusal != 0) {
    error = reasonFor(refusal);
    return std::nullopt;
  }
  const auto target = targetFor(path, st.st_dev, error);
  if (!target) return std::nullopt;
  struct stat trashSt {};
  if (folder && (::stat(target->dir.c_str(), &trashSt) != 0 || trashSt.st_dev != st.st_dev)) {
    error = "文件夹所在磁盘没有可用的回收站，未移动。";
    return std::nullopt;
  }
  const std::string encoded =
      encodePath(target->topdir.empty() ? path
                                        : path.substr(target->topdir == "/" ? 1 : target->topdir.size() + 1));
  const std::string claim = newClaim();
  Slot slot{{path, {}, {}, claim, st.st_ino}, target->dir, folder, 1,
            infoText(encoded, std::time(nullptr)) + std::string(kClaimKey) + "=" + claim + "\n"};
  if (!nextFreeName(slot)) {
    error = "回收站中同名文件过多。";
    return std::nullopt;
  }
  return slot;
}

bool FreedesktopTrash::nextFreeName(Slot& slot) const {
  const std::string& dir = slot.dir;
  const std::string name = lastPathComponent(slot.item.originalPath);
  for (; slot.attempt <= kMaxNameAttempts; ++slot.attempt) {
    const std::string candidate = candidateName(name, slot.attempt);
    slot.item.trashedPath = joinPath(dir, "files/" + candidate);
    slot.item.infoPath = joinPath(dir, "info/" + candidate + ".trashinfo");
    // A name in use (an info file, or a file left without one) is passed over before a journal
    // names it; so a name this move claims was free when it claimed it.
    if (present(slot.item.infoPath) || present(slot.item.trashedPath)) continue;
    std::lock_guard lock(mutex_);
    if (reserved_.insert(slot.item.trashedPath).second) return true;
  }
  return false;
}

void FreedesktopTrash::forget(Slot& slot) const {
  if (std::exchange(slot.drafted, false)) ::unlink(claimDraft(joinPath(slot.dir, "info"), slot.item.claim).c_str());
  std::lock_guard lock(mutex_);
  reserved_.erase(slot.item.trashedPath);
}

bool FreedesktopTrash::writeClaimDraft(const Slot& slot, bool sync, std::string& error) const {
  const std::string path = claimDraft(joinPath(slot.dir, "info"), slot.item.claim);
  std::string ignored;
  bool written = createFile(path, slot.info, 0600, sync, ignored);
  // The Trash's folders went since they were found (emptied by hand): made again once.
  if (!written && errno == ENOENT && usableTrashDir(slot.dir)) written = createFile(path, slot.info, 0600, sync, ignored);
  if (!written) error = reasonFor(errno);
  return written;
}

bool FreedesktopTrash::draft(Slot& slot, std::string& error) const {
  slot.drafted = writeClaimDraft(slot, false, error);
  if (!slot.drafted) forget(slot);
  return slot.drafted;
}

std::optional<TrashedItem> FreedesktopTrash::fill(Slot& slot, std::string& error, const BeforeMove& again) const {
  struct Draft {
    std::string path;
    bool written = false;
    ~Draft() {
      if (written) ::unlink(path.c_str());
    }
  } draft{claimDraft(joinPath(slot.dir, "info"), slot.item.claim), std::exchange(slot.drafted, false)};
  std::string ignored;
  if (draft.written && !syncFile(draft.path, ignored)) {
    error = reasonFor(errno);
    forget(slot);
    return std::nullopt;
  }
  for (;;) {
    if (!draft.written && !writeClaimDraft(slot, true, error)) {
      forget(slot);
      return std::nullopt;
    }
    draft.written = true;
    // The info file takes the name whole, with this move's mark, or not at all (another
    // program took it meanwhile): no other claim can ever pass for this one after a stop.
    const int err = renameNoReplace(draft.path, slot.item.infoPath);
    Move moved = Move::Conflict;
    if (err == 0) {
      draft.written = false;
      int moveErr = 0;
      moved = moveFile(slot.item.originalPath, slot.item.trashedPath, error, moveErr);
      if (moved != Move::Done) ::unlink(slot.item.infoPath.c_str());
    } else if (err != EEXIST) {
      error = reasonFor(err);
      moved = Move::Failed;
    }
    forget(slot);
    if (moved == Move::Done) return slot.item;
    if (moved == Move::Failed) return std::nullopt;
    // Taken meanwhile: the next free name, on record before it is claimed.
    ++slot.attempt;
    if (!nextFreeName(slot)) {
      error = "回收站中同名文件过多。";
      return std::nullopt;
    }
    if (again && !again(slot.item, error)) {
      forget(slot);
      return std::nullopt;
    }
  }
}

bool FreedesktopTrash::namesOrigin(const TrashedItem& item) const {
  // Relative values name a place under the volume top: the folder above ".Trash-<uid>", or
  // two above "<uid>" inside ".Trash".
  const auto value = infoValue(item.infoPath, "Path");
  const auto recorded = value ? decodePath(*value) : std::nullopt;
  const std::string trashDir = parentOf(parentOf(item.infoPath));
  const std::string topdir = lastPathComponent(parentOf(trashDir)) == ".Trash" ? parentOf(parentOf(trashDir)) : parentOf(trashDir);
  return recorded && !recorded->empty() &&
         ((*recorded)[0] == '/' ? *recorded : joinPath(topdir, *recorded)) == item.originalPath;
}

bool FreedesktopTrash::holds(const TrashedItem& item) const {
  struct stat st {};
  return holds(item, st);
}

bool FreedesktopTrash::holds(const TrashedItem& item, struct stat& slot) const {
  return namesOrigin(item) && ::lstat(item.trashedPath.c_str(), &slot) == 0 &&
         (S_ISREG(slot.st_mode) || S_ISDIR(slot.st_mode));
}

bool FreedesktopTrash::settleCutShort(const TrashedItem& item) const {
  struct stat slot {};
  const int slotError = ::lstat(item.trashedPath.c_str(), &slot) == 0 ? 0 : errno;
  const bool filled = slotError == 0 && (S_ISREG(slot.st_mode) || S_ISDIR(slot.st_mode));
  struct stat origin {};
  const bool inPlace = ::lstat(item.originalPath.c_str(), &origin) == 0;
  // Journaled before claims were marked: the slot may hold an older item from the same place,
  // so it counts only once the file is gone from there, and nothing is touched.
  if (item.claim.empty()) return filled && !inPlace && namesOrigin(item);
  // A mark is hex digits; anything else in a journal names no draft of ours.
  if (item.claim.find_first_not_of("0123456789abcdef") != std::string::npos) return false;

  ::unlink(claimDraft(parentOf(item.infoPath), item.claim).c_str());
  // Another's claim, or none: this move never took the name, and leaves it as it is.
  if (infoValue(item.infoPath, kClaimKey) != item.claim) return false;
  if (!filled) {
    if (slotError == ENOENT) ::unlink(item.infoPath.c_str());
    return false;
  }
  // The name was free when this move claimed it, so what lies there is this move's: the file
  // itself or, across disks, its verified copy. A copy whose very source still stands with the
  // same bytes was cut before the source's removal: the move is finished.
  if (inPlace && S_ISREG(origin.st_mode) && S_ISREG(slot.st_mode) && origin.st_ino == item.inode &&
      origin.st_dev != slot.st_dev && sameBytes(item.originalPath, item.trashedPath)) {
    ::unlink(item.originalPath.c_str());
  }
  return true;
}

bool FreedesktopTrash::restore(const TrashedItem& item, std::string& error) const {
  // The info file must still name this file's origin: after a restore in the file manager
  // the slot may hold another file by now.
  struct stat slot {};
  if (!holds(item, slot)) {
    error = "回收站中已找不到此文件。";
    return false;
  }
  return putBack(item, slot, error);
}

bool FreedesktopTrash::putBack(const TrashedItem& item, const struct stat& slot, std::string& error) const {
  const bool folder = S_ISDIR(slot.st_mode);
  // A folder goes back by one rename only, as it came; neither ever replaces what stands there.
  int err = 0;
  const auto back = [&] {
    return folder ? moveNoReplace(item.trashedPath, item.originalPath, err)
                  : moveFile(item.trashedPath, item.originalPath, error, err);
  };
  Move moved = back();
  // Taken from the Trash since holds() looked.
  if (moved == Move::Failed && err == ENOENT && !present(item.trashedPath)) {
    error = "回收站中已找不到此文件。";
    return false;
  }
  // The original folder has gone meanwhile: put back as it was named.
  if (moved == Move::Failed && err == ENOENT && !present(parentOf(item.originalPath))) {
    if (!makeFolders(parentOf(item.originalPath), 0755)) {
      error = reasonFor(errno);
      return false;
    }
    error.clear();
    moved = back();
  }
  if (folder && moved == Move::Failed) error = reasonFor(err);
  if (moved == Move::Conflict) error = kTaken;
  if (moved != Move::Done) return false;
  ::unlink(item.infoPath.c_str());
  return true;
}

}  // namespace orvane
