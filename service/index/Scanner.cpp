#include "index/Scanner.h"

#include "base/PathText.h"
#include "base/ThreadPriority.h"
#include "media/MediaProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace orvane {

Scanner::Scanner(std::vector<std::string> excludedFolders, unsigned threads)
    : excluded_(std::move(excludedFolders)),
      threads_(threads ? threads : std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) {}

namespace {

bool hasPhotoLibraryComponent(const std::string& path) {
  constexpr std::string_view kSuffix = ".photoslibrary";
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const size_t stop = end == std::string::npos ? path.size() : end;
    if (stop >= kSuffix.size() &&
        std::equal(kSuffix.begin(), kSuffix.end(), path.begin() + static_cast<std::ptrdiff_t>(stop - kSuffix.size()),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
      return true;
    }
    if (end == std::string::npos) return false;
  }
}

}  // namespace

bool Scanner::isExcluded(const std::string& path) const {
  if (hasPhotoLibraryComponent(path)) return true;
  return std::any_of(excluded_.begin(), excluded_.end(), [&](const std::string& folder) { return isUnder(path, folder); });
}

bool Scanner::reaches(const std::string& root, const std::string& folder) const {
  const std::string prefix = root == "/" ? root : root + "/";
  if (folder.size() <= prefix.size() || folder.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t start = prefix.size(); start < folder.size();) {
    const size_t slash = std::min(folder.find('/', start), folder.size());
    const std::string step = folder.substr(0, slash);
    struct stat st {};
    if (folder[start] == '.' || isExcluded(step) || ::lstat(step.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

bool Scanner::isValidUtf8(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    int extra = 0;
    unsigned min = 0;
    unsigned code = *s;
    if (code < 0x80) {
      ++s;
      continue;
    } else if ((code & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code &= 0x1F;
    } else if ((code & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code &= 0x0F;
    } else if ((code & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code &= 0x07;
    } else {
      return false;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) return false;
      code = (code << 6) | (*s & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  }
  return true;
}

namespace {

// Bytes of directory entries listed at a time: a folder of a thousand photos in one call.
constexpr size_t kListingBuffer = 64 << 10;

struct WalkState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> folders;
  unsigned busy = 0;
  WalkResult result;
};

}  // namespace

WalkResult Scanner::walk(const std::string& rootIn, const std::function<bool()>& stop, bool followRootLink,
                         const FolderHook& onFolder) const {
  const std::string root = withoutTrailingSlashes(rootIn);
  WalkState state;
  if (isExcluded(root)) return {};
  state.folders.push_back(root);

  auto listFolder = [this, &root, followRootLink, &stop, &onFolder](const std::string& folder, WalkResult& found,
                                                                   std::vector<std::string>& subfolders) {
    // The root may be a link the user chose; below it, links are never followed.
    const bool follow = folder == root && followRootLink;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      // A folder that vanished mid-walk is simply gone; any other failure keeps its files.
      if (errno != ENOENT && errno != ENOTDIR) found.unreadableFolders.push_back(folder);
      return;
    }
    const std::string prefix = folder == "/" ? folder : folder + "/";
    // A name that is not UTF-8 cannot travel in JSON: such photos, and those of such a folder,
    // are counted for the scan's status instead of indexed.
    const bool folderTravels = isValidUtf8(prefix.c_str());
    // The folder's own files, for the hook; without one they go straight into the result.
    thread_local std::vector<FoundFile> own;
    own.clear();
    std::vector<FoundFile>& files = onFolder ? own : found.files;
    // A card's DCIM folder can hold tens of thousands of files: a stop may not wait for all of them.
    size_t seen = 0;
    // Listed in large runs straight into a buffer the thread keeps: a directory stream costs a
    // buffer of its own and two more calls a folder.
    thread_local const std::unique_ptr<char[]> entries(new char[kListingBuffer]);
    bool stopped = false;
    for (ssize_t bytes; !stopped && (bytes = ::getdents64(fd, entries.get(), kListingBuffer)) > 0;) {
      for (ssize_t at = 0; at < bytes;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries.get() + at);
        at += entry->d_reclen;
        if (stop && ++seen % 256 == 0 && stop()) {
          stopped = true;
          break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.') continue;  // hidden entries, and "." and ".."
        const bool travels = folderTravels && isValidUtf8(name);
        // No program could open it by that path, so it is counted instead of indexed.
        if (prefix.size() + std::strlen(name) >= PATH_MAX) {
          ++found.tooLongPaths;
          continue;
        }
        unsigned char type = entry->d_type;
        struct stat st {};
        bool statted = false;
        if (type == DT_UNKNOWN) {
          if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          statted = true;
          type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
          std::string child = prefix + name;
          if (!isExcluded(child)) subfolders.push_back(std::move(child));
        } else if (type == DT_REG && MediaProbe::kindOf(name) != MediaKind::None) {
          if (!statted && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (!S_ISREG(st.st_mode)) continue;
          if (!travels) {
            ++found.nonUtf8Names;
            continue;
          }
          if (st.st_size == 0) {
            ++found.emptyFiles;
            continue;
          }
          files.push_back(FoundFile{prefix + name, static_cast<std::int64_t>(st.st_size),
                                    static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9});
        }
      }
    }
    ::close(fd);
    if (onFolder) {
      onFolder(folder, own);
      found.files.insert(found.files.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
  };

  // Background work walks as batch threads, as its reading does.
  const bool background = ThreadPriority::isBackground();
  auto worker = [&] {
    if (background) ThreadPriority::runAsBatch();
    WalkResult found;
    std::vector<std::string> subfolders;
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.wake.wait(lock, [&] { return !state.folders.empty() || state.busy == 0; });
      if (state.folders.empty() || (stop && stop())) {
        state.folders.clear();
        if (state.busy == 0) break;
        continue;
      }
      const std::string folder = std::move(state.folders.front());
      state.folders.pop_front();
      ++state.busy;
      lock.unlock();
      subfolders.clear();
      listFolder(folder, found, subfolders);
      lock.lock();
      --state.busy;
      for (auto& sub : subfolders) state.folders.push_back(std::move(sub));
      state.wake.notify_all();
    }
    state.wake.notify_all();
    auto& total = state.result;
    total.files.insert(total.files.end(), std::make_move_iterator(found.files.begin()),
                       std::make_move_iterator(found.files.end()));
    total.nonUtf8Names += found.nonUtf8Names;
    total.emptyFiles += found.emptyFiles;
    total.tooLongPaths += found.tooLongPaths;
    total.unreadableFolders.insert(total.unreadableFolders.end(), found.unreadableFolders.begin(),
                                   found.unreadableFolders.end());
  };

  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threads_; ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  return std::move(state.result);
}

}  // namespace orvane
