/*
 * Polls flock() without blocking, because a blocking call has no timeout. The descriptor is opened
 * by the first lock() and kept until destruction, so later locks reuse the same open file.
 */
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace photolib {

FileLock::FileLock(QString path, Target target) : path_(std::move(path)), target_(target) {}

FileLock::~FileLock() {
  unlock();
  if (fd_ >= 0) ::close(fd_);
}

bool FileLock::lock(std::chrono::milliseconds timeout) {
  // Locks are not counted: one unlock() releases the lock however often lock() was called.
  if (locked_) return true;
  if (fd_ < 0) {
    const QByteArray path = path_.toUtf8();
    fd_ = target_ == Target::Folder ? ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY)
                                    : ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The pauses run 2, 4, 8, 16, 32 and then 50 ms. A zero timeout still makes one attempt.
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      error_ = 0;
      return true;
    }
    if (errno == EINTR) continue;
    error_ = errno;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void FileLock::unlock() {
  if (!locked_) return;
  ::flock(fd_, LOCK_UN);
  locked_ = false;
}

}  // namespace photolib
