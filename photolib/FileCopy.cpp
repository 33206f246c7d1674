/*
 * Copies files through POSIX calls in chunks of 1 MiB and hashes the same bytes it writes, so the
 * source is read only once. Failures on the source go through readError() and failures on the
 * target through writeError(), which lets a caller tell a bad photo from a library that cannot
 * take it. A failed copy leaves its partial target behind for the caller to remove. copy() syncs
 * the file's contents only; the entry in its folder needs syncFolder() as well.
 */
#include "FileCopy.h"

#include <QFileInfo>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace photolib {

namespace {

constexpr size_t kChunk = 1 << 20;

// Closes the descriptor on every way out of a function; a negative value means that opening failed
// and there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
  void add(const char* data, size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  QString hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestFree> context_;
};

// write() may accept fewer bytes than asked, so this goes on from where it stopped. On failure
// errno is left for the caller.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

PlatformError FileCopy::readError(int errorNumber, const QString& fileName) {
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
      return PlatformError::cocoa(PlatformError::FileNoSuchFile, fileName);
    case EACCES:
    case EPERM:
      return PlatformError::cocoa(PlatformError::FileReadNoPermission, fileName);
    default:
      return PlatformError::posix(errorNumber);
  }
}

PlatformError FileCopy::writeError(int errorNumber) {
  // A quota counts as a full disk: either way nothing more fits.
  return PlatformError::posix(errorNumber == EDQUOT ? ENOSPC : errorNumber);
}

Result<FileCopy::Copied> FileCopy::copy(const QString& source, const QString& target, bool stopHalfWay) {
  const QString name = QFileInfo(source).fileName();
  Fd in{::open(source.toUtf8().constData(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return readError(errno, name);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return readError(errno, name);
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // O_EXCL makes an existing target fail with EEXIST instead of being overwritten.
  Fd out{::open(target.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (out.fd < 0) return writeError(errno);

  Sha256 hash;
  std::vector<char> buffer(kChunk);
  Copied copied;
  // With full reads, a file of 3,000,000 bytes stops at 1,500,000: the first 1,048,576 bytes are
  // copied whole, and of the second chunk only 451,424 are written before ENOSPC is returned. -1
  // means no stop.
  const qint64 stopAt = stopHalfWay ? st.st_size / 2 : -1;
  for (;;) {
    ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return readError(errno, name);
    }
    if (got == 0) break;
    if (stopAt >= 0 && copied.bytes + got > stopAt) {
      writeAll(out.fd, buffer.data(), static_cast<size_t>(stopAt - copied.bytes));
      return writeError(ENOSPC);
    }
    hash.add(buffer.data(), static_cast<size_t>(got));
    if (!writeAll(out.fd, buffer.data(), static_cast<size_t>(got))) return writeError(errno);
    copied.bytes += got;
  }
  // Must succeed before the result is returned: a caller that gets a Copied may rely on the bytes
  // having reached the disk.
  if (::fsync(out.fd) != 0) return writeError(errno);
  copied.sha256 = hash.hex();
  return copied;
}

QString FileCopy::sha256Of(const QString& path) {
  Fd in{::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return {};
  Sha256 hash;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // A read that fails midway gives no hash, not the hash of the part read so far.
    if (got < 0) return {};
    if (got == 0) return hash.hex();
    hash.add(buffer.data(), static_cast<size_t>(got));
  }
}

bool FileCopy::syncFolder(const QString& path) {
  Fd folder{::open(path.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  return folder.fd >= 0 && ::fsync(folder.fd) == 0;
}

}  // namespace photolib
