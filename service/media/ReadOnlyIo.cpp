#include "media/ReadOnlyIo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orvane {

namespace {

// Reads up to count bytes at offset; fewer only at the end of the file. -1 on an error.
ssize_t readAt(int fd, Exiv2::byte* to, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, to + done, count - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ReadOnlyIo::ReadOnlyIo(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  // Only a regular file (a pipe is opened without waiting for a writer, then refused): a pipe
  // or a device could block a read for ever.
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) size_ = st.st_size;
}

ReadOnlyIo::~ReadOnlyIo() {
  munmap();
  if (fd_ >= 0) ::close(fd_);
}

int ReadOnlyIo::open() {
  if (fd_ < 0) return 1;
  open_ = true;
  error_ = false;
  eof_ = false;
  pos_ = 0;
  return 0;
}

int ReadOnlyIo::close() {
  munmap();
  open_ = false;
  eof_ = false;
  pos_ = 0;
  return 0;
}

long ReadOnlyIo::write(const Exiv2::byte*, long) { return 0; }

long ReadOnlyIo::write(Exiv2::BasicIo&) { return 0; }

int ReadOnlyIo::putb(Exiv2::byte) { return EOF; }

void ReadOnlyIo::transfer(Exiv2::BasicIo&) { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "ReadOnlyIo::transfer"); }

Exiv2::DataBuf ReadOnlyIo::read(long rcount) {
  // As exiv2's own file io: a length from a damaged file must not become an allocation.
  if (rcount < 0 || static_cast<size_t>(rcount) > size()) throw Exiv2::Error(Exiv2::kerInvalidMalloc);
  Exiv2::DataBuf buf(rcount);
  buf.size_ = read(buf.pData_, rcount);
  return buf;
}

bool ReadOnlyIo::fill() {
  if (whole_) return false;
  if (windowCapacity_ < kWindow) {
    window_ = std::make_unique_for_overwrite<Exiv2::byte[]>(kWindow);
    windowCapacity_ = kWindow;
  }
  const ssize_t got = readAt(fd_, window_.get(), kWindow, pos_);
  if (got <= 0) {
    windowSize_ = 0;
    if (got < 0) error_ = true;
    return false;
  }
  windowSize_ = static_cast<size_t>(got);
  windowStart_ = pos_;
  return true;
}

long ReadOnlyIo::read(Exiv2::byte* buf, long rcount) {
  if (!open_ || rcount <= 0) return 0;
  const auto want = static_cast<size_t>(rcount);
  size_t done = 0;
  while (done < want) {
    if (pos_ >= windowStart_ && static_cast<size_t>(pos_ - windowStart_) < windowSize_) {
      const size_t offset = static_cast<size_t>(pos_ - windowStart_);
      const size_t n = std::min(want - done, windowSize_ - offset);
      std::memcpy(buf + done, window_.get() + offset, n);
      done += n;
      pos_ += static_cast<off_t>(n);
    } else if (!whole_ && want - done >= kWindow) {
      // A large block goes straight to the caller.
      const size_t asked = want - done;
      const ssize_t got = readAt(fd_, buf + done, asked, pos_);
      if (got < 0) error_ = true;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
      pos_ += got;
      if (static_cast<size_t>(got) < asked) break;  // the end of the file
    } else if (!fill()) {
      break;
    }
  }
  if (done < want) eof_ = true;
  return static_cast<long>(done);
}

int ReadOnlyIo::getb() {
  Exiv2::byte b = 0;
  return read(&b, 1) == 1 ? b : EOF;
}

int ReadOnlyIo::seek(long offset, Position pos) {
  if (!open_) return 1;
  const long base = pos == beg ? 0 : pos == cur ? pos_ : size_;
  if (offset < -base || offset > std::numeric_limits<long>::max() - base) return 1;
  pos_ = static_cast<off_t>(base + offset);
  eof_ = false;
  return 0;
}

Exiv2::byte* ReadOnlyIo::mmap(bool isWriteable) {
  if (isWriteable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "ReadOnlyIo::mmap for writing");
  if (!open_ || size_ <= 0) throw Exiv2::Error(Exiv2::kerCallFailed, path_, "empty or closed", "mmap");
  if (whole_) return window_.get();
  if (static_cast<size_t>(size_) <= kWholeFileMax) {
    auto bytes = std::make_unique_for_overwrite<Exiv2::byte[]>(static_cast<size_t>(size_));
    const ssize_t got = readAt(fd_, bytes.get(), static_cast<size_t>(size_), 0);
    if (got <= 0) throw Exiv2::Error(Exiv2::kerCallFailed, path_, got < 0 ? std::strerror(errno) : "empty", "read");
    // A file cut short since it was looked at is as long as what could be read.
    window_ = std::move(bytes);
    windowCapacity_ = static_cast<size_t>(size_);
    windowSize_ = static_cast<size_t>(got);
    windowStart_ = 0;
    size_ = got;
    whole_ = true;
    return window_.get();
  }
  munmap();
  // As long as the file is now: a mapping past its end faults when read.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) throw Exiv2::Error(Exiv2::kerCallFailed, path_, "cut short", "mmap");
  size_ = st.st_size;
  void* area = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
  if (area == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, path_, std::strerror(errno), "mmap");
  mapped_ = area;
  return static_cast<Exiv2::byte*>(area);
}

int ReadOnlyIo::munmap() {
  if (mapped_) ::munmap(mapped_, static_cast<size_t>(size_));
  mapped_ = nullptr;
  return 0;
}

long ReadOnlyIo::tell() const { return static_cast<long>(pos_); }

size_t ReadOnlyIo::size() const { return fd_ < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(size_); }

bool ReadOnlyIo::isopen() const { return open_; }

int ReadOnlyIo::error() const { return error_ ? 1 : 0; }

bool ReadOnlyIo::eof() const { return eof_; }

std::string ReadOnlyIo::path() const { return path_; }

}  // namespace orvane
