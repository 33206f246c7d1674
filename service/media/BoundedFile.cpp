#include "media/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {

BoundedFile::BoundedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {
  struct stat st {};
  if (fd_.ok() && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
}

bool BoundedFile::read(std::uint64_t at, void* out, std::size_t count) const {
  if (at > size_ || count > size_ - at) return false;
  auto* bytes = static_cast<char*>(out);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_.get(), bytes + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::uint16_t> BoundedFile::u16(std::uint64_t at, bool little) const {
  unsigned char b[2];
  if (!read(at, b, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(little ? b[0] | b[1] << 8 : b[0] << 8 | b[1]);
}

std::optional<std::uint32_t> BoundedFile::u32(std::uint64_t at, bool little) const {
  unsigned char b[4];
  if (!read(at, b, 4)) return std::nullopt;
  return little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24
                : std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

}  // namespace orvane
