#pragma once

#include "base/ErrorText.h"

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// Writing files so that a cut-off leaves each one old or new, never half: the new bytes go
// whole to a hidden twin in the same folder, reach the disk, and are renamed over the file.
namespace orvane {

// The most of an XMP sidecar any of our writers reads or writes.
constexpr off_t kMaxSidecarBytes = 32 << 20;

// The whole regular file, never through a symbolic link; at most maxBytes.
bool readWholeFile(const std::string& path, std::string& out, std::string& error, off_t maxBytes);
// A whole file's bytes in memory that is not cleared before they are read into it.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};
bool readWholeFile(const std::string& path, FileBytes& out, std::string& error, off_t maxBytes);
// Writes a new file whole (a stale one of the same name is replaced); with `sync` it is on
// disk when this returns, without it its way to the disk has begun (many files written so and
// then synced with syncFile reach the disk together; on this VM's disk that beat writing a
// photo's twin past the page cache). Its bytes may come in pieces, written one after the
// other. On failure nothing is left and errno tells why.
bool writeNewFile(const std::string& path, std::string_view bytes, mode_t mode, bool sync, std::string& error);
bool writeNewFile(const std::string& path, std::initializer_list<std::string_view> pieces, mode_t mode, bool sync,
                  std::string& error);
// Creates a file that must not exist yet (a backup): an existing one is never replaced.
bool createFile(const std::string& path, std::string_view bytes, mode_t mode, bool sync, std::string& error);
bool createFile(const std::string& path, std::initializer_list<std::string_view> pieces, mode_t mode, bool sync,
                std::string& error);
// Waits until a file written without `sync` is on disk; false (errno set) when it cannot be.
bool syncFile(const std::string& path, std::string& error);
// Makes a folder's entries durable; with wholeFileSystem, first everything written on its file
// system (one call for many unsynced files).
void syncFolderEntries(const std::string& folder, bool wholeFileSystem);
// The hidden twin a file's new bytes are written to: ".name.orvane-tmp" beside it.
std::string tempTwin(const std::string& path);
// Sets a file's modification time (nanoseconds since 1970), its access time left alone; a
// link itself, never what it points to.
bool setModificationTime(const std::string& path, std::int64_t ns);
// Puts `from` in place under `to` unless something stands there: 0, EEXIST when something
// does, else the errno of the failed call.
int renameNoReplace(const std::string& from, const std::string& to);
// Replaces a file in one step: the bytes to its twin, synced, renamed over it.
bool replaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error);

}  // namespace orvane
