#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

struct FoundFile {
  std::string path;
  std::int64_t size = 0;
  double mtime = 0;  // seconds since 1970, with the nanoseconds the file system keeps
};

struct WalkResult {
  std::vector<FoundFile> files;  // media files by extension, in no particular order
  std::int64_t nonUtf8Names = 0;  // photos and videos left out: their paths are not UTF-8, JSON cannot carry them
  std::int64_t emptyFiles = 0;
  std::int64_t tooLongPaths = 0;  // entries whose path is longer than the system takes (PATH_MAX)
  // Folders that exist but could not be listed; what the index holds under them is kept.
  std::vector<std::string> unreadableFolders;
};

// A parallel walk of a folder tree that collects media files with their size and mtime.
// It skips hidden entries, symbolic links, the given excluded folders, photo library packages
// and zero-length files;
// folders that vanish while it runs are passed over.
class Scanner {
 public:
  explicit Scanner(std::vector<std::string> excludedFolders, unsigned threads = 0);

  // Called on a walking thread with each folder it listed and the media files found there,
  // in no particular order; the files it leaves in the list go into the walk's result.
  using FolderHook = std::function<void(const std::string& folder, std::vector<FoundFile>& files)>;

  // stop is polled between folders; a stopped walk returns what it found so far. The root
  // itself is followed when it is a link only with followRootLink (a root the user chose).
  WalkResult walk(const std::string& root, const std::function<bool()>& stop = {}, bool followRootLink = true,
                  const FolderHook& onFolder = {}) const;

  // Inside an excluded folder, or inside a system photo library package ("….photoslibrary"),
  // whose originals belong to that library, never to the index.
  bool isExcluded(const std::string& path) const;
  // Whether a walk of root enters folder: it lies below root and no folder on the way there
  // (itself included) is hidden, excluded or a symbolic link.
  bool reaches(const std::string& root, const std::string& folder) const;
  static bool isValidUtf8(const char* text);

 private:
  std::vector<std::string> excluded_;
  unsigned threads_;
};

}  // namespace orvane
