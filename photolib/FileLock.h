#pragma once

#include <QString>

#include <chrono>

namespace photolib {

// An exclusive advisory lock on a file (flock), shared by every process and thread that
// opens the same file; the system drops it when its holder dies. Created unlocked.
class FileLock {
 public:
  enum class Target { File, Folder };
  // A file is made when missing; a folder must exist.
  explicit FileLock(QString path, Target target = Target::File);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits up to timeout; false when the lock stayed taken or the file cannot be opened
  // (errorNumber says why: EWOULDBLOCK for a lock held elsewhere).
  bool lock(std::chrono::milliseconds timeout);
  bool tryLock() { return lock(std::chrono::milliseconds(0)); }
  void unlock();
  bool isLocked() const { return locked_; }
  int errorNumber() const { return error_; }

 private:
  QString path_;
  Target target_;
  int fd_ = -1;
  bool locked_ = false;
  int error_ = 0;
};

}  // namespace photolib
