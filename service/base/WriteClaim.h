#pragma once

#include <string>

namespace orvane {

// One of our writers at a time on a file of the user's. Every writer puts a file's new bytes
// in its hidden twin, whose name is the same for all of them, and checks the file right before
// renaming the twin over it; two at once would rename each other's bytes into place, and a
// change would be lost while both reported it written. A claim is held from the read that the
// check compares with until the rename; a second writer finds the file claimed and leaves it.
class WriteClaim {
 public:
  // The reason a writer gives for a file it left because another held it.
  static constexpr const char* kBusy = "另一项修改正在写入这个文件，未改动；请等它完成后再试。";

  WriteClaim() = default;
  // Empty (false) when another writer holds the path.
  static WriteClaim take(const std::string& path);
  // take() of a path whose folder is already its real path (resolved by the caller once for
  // many files).
  static WriteClaim takeResolved(const std::string& realPath);
  ~WriteClaim();
  WriteClaim(WriteClaim&& other) noexcept;
  WriteClaim& operator=(WriteClaim&& other) noexcept;
  WriteClaim(const WriteClaim&) = delete;
  WriteClaim& operator=(const WriteClaim&) = delete;

  explicit operator bool() const { return !path_.empty(); }

 private:
  explicit WriteClaim(std::string path) : path_(std::move(path)) {}
  void release();

  std::string path_;
};

}  // namespace orvane
