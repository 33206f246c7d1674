#include "media/PngChunks.h"

#include "base/PosixFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace orvane {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool PngChunks::fitTheFile(const std::string& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  unsigned char head[8];
  if (::pread(file.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head, kSignature, sizeof head) != 0) {
    return true;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = sizeof kSignature;
  while (at + 12 <= size) {
    unsigned char chunk[8];  // length, type
    if (::pread(file.get(), chunk, sizeof chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof chunk)) {
      return true;
    }
    const std::uint64_t length = bigEndian(chunk);
    // The format caps a chunk at 2^31 - 1 bytes; its data and CRC must lie in the file.
    if (length > 0x7fffffffu || at + 12 + length > size) return false;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return true;
}

}  // namespace orvane
