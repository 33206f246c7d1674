#include "base/SafeFiles.h"

#include "base/Fnv1a.h"
#include "base/PathText.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

// Opens a regular file to read whole, never through a symbolic link; its size, or -1 (error set).
int openWhole(const std::string& path, off_t maxBytes, std::size_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = errno == ELOOP ? "文件是一个链接，未改动。" : errnoText(errno, path);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
    ::close(fd);
    error = "不是普通文件，未改动。";
    return -1;
  }
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

// Reads up to size bytes; how many came before the end or an error.
std::size_t readUpTo(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& out, std::string& error, off_t maxBytes) {
  std::size_t size = 0;
  const int fd = openWhole(path, maxBytes, size, error);
  if (fd < 0) return false;
  out.resize(size);
  out.resize(readUpTo(fd, out.data(), size));
  ::close(fd);
  return true;
}

bool readWholeFile(const std::string& path, FileBytes& out, std::string& error, off_t maxBytes) {
  std::size_t size = 0;
  const int fd = openWhole(path, maxBytes, size, error);
  if (fd < 0) return false;
  out.data.reset(new char[std::max<std::size_t>(size, 1)]);
  out.size = readUpTo(fd, out.data.get(), size);
  ::close(fd);
  return true;
}

bool writeNewFile(const std::string& path, std::string_view bytes, mode_t mode, bool sync, std::string& error) {
  return writeNewFile(path, {bytes}, mode, sync, error);
}

bool createFile(const std::string& path, std::string_view bytes, mode_t mode, bool sync, std::string& error) {
  return createFile(path, {bytes}, mode, sync, error);
}

bool writeNewFile(const std::string& path, std::initializer_list<std::string_view> pieces, mode_t mode, bool sync,
                  std::string& error) {
  ::unlink(path.c_str());
  return createFile(path, pieces, mode, sync, error);
}

bool createFile(const std::string& path, std::initializer_list<std::string_view> pieces, mode_t mode, bool sync,
                std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    const int err = errno;
    error = errnoText(err, path);
    errno = err;
    return false;
  }
  std::vector<iovec> parts;
  std::size_t total = 0;
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) parts.push_back({const_cast<char*>(piece.data()), piece.size()});
    total += piece.size();
  }
  std::size_t done = 0;
  for (std::size_t first = 0; first < parts.size();) {
    const ssize_t n = ::writev(fd, parts.data() + first, static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    // Past the pieces written whole; into the one written in part.
    for (std::size_t left = static_cast<std::size_t>(n); first < parts.size() && left > 0;) {
      const std::size_t taken = std::min(left, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
      parts[first].iov_len -= taken;
      left -= taken;
      if (parts[first].iov_len == 0) ++first;
    }
  }
  int err = done == total ? 0 : errno;
  if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
  // Begun now, the writes of many files travel together; their syncs find them done or under way.
  if (err == 0 && !sync) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
  if (err != 0) {
    error = errnoText(err, path);
    ::unlink(path.c_str());
    errno = err;
  }
  return err == 0;
}

bool syncFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int err = fd < 0 ? errno : 0;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (fd >= 0) ::close(fd);
  if (err != 0) {
    error = errnoText(err, path);
    errno = err;
  }
  return err == 0;
}

void syncFolderEntries(const std::string& folder, bool wholeFileSystem) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (wholeFileSystem) ::syncfs(fd);
  ::fsync(fd);
  ::close(fd);
}

std::string tempTwin(const std::string& path) {
  // The twin adds 12 bytes to the name. One that would pass the file system's 255 is shortened
  // the same way every time (a restart looks for it again), at a character boundary, with a
  // hash of the whole name that keeps apart two long names beginning alike.
  constexpr std::size_t kLongest = 255 - std::string_view("..orvane-tmp").size();
  std::string name = lastPathComponent(path);
  if (name.size() > kLongest) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
    name = std::string(utf8Prefix(name, kLongest - std::string_view(hash).size())) + hash;
  }
  return parentOf(path) + "/." + name + ".orvane-tmp";
}

bool setModificationTime(const std::string& path, std::int64_t ns) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  times[1].tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool replaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
  const std::string temp = tempTwin(path);
  if (!writeNewFile(temp, bytes, mode, true, error)) return false;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = errnoText(errno, path);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a second name fails on an existing one just the same; a
  // folder, or a disk without second names, gets a look first.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // The look and the rename are one step among this program's own writers (copiers run side
  // by side and may pick the same name); no other program is held off.
  static std::mutex lookThenRename;
  std::lock_guard lock(lookThenRename);
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace orvane
