/*
 * Supplies the service's secret token and compares it with one that is handed in. Loading first
 * tries to create the file; if that works, a fresh token is written and returned, otherwise the
 * existing file is read and trimmed. A returned token has at least 32 characters, or loading
 * throws.
 */
#include "http/AccessToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace orvane {

namespace {

std::string randomHex(size_t bytes) {
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  std::string raw(bytes, '\0');
  if (!urandom.read(raw.data(), static_cast<std::streamsize>(bytes))) {
    throw std::runtime_error("cannot read /dev/urandom");
  }
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    // High half first: byte 0xA7 becomes "a7", so 32 random bytes give a token of 64 characters.
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string AccessToken::loadOrCreate(const std::string& dataDir) {
  const std::string path = dataDir + "/" + kFileName;
  // O_EXCL fails with EEXIST when the name is taken, even by a dangling link, so an existing token
  // is never overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string token = randomHex(32);
    const bool written = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + path);
    return token;
  }
  if (errno != EEXIST) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  // Whatever a link points at is not ours to read or change.
  const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (existing < 0) {
    if (errno == ELOOP) throw std::runtime_error("token file " + path + " is a symbolic link; delete it");
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  std::string text;
  if (::fstat(existing, &info) == 0 && S_ISREG(info.st_mode)) {
    // A token file that others could read is no secret: tighten it.
    ::fchmod(existing, 0600);
    char buffer[256];
    for (ssize_t n; (n = ::read(existing, buffer, sizeof buffer)) > 0 && text.size() < 4096;) text.append(buffer, n);
  }
  ::close(existing);
  std::string token = trim(text);
  // An empty file, or one that is not a regular file, leaves the text empty and ends here too.
  if (token.size() < 32) throw std::runtime_error("token file " + path + " is damaged; delete it");
  return token;
}

bool AccessToken::matches(const std::string& expected, const std::string& given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Differing bits pile up in diff with no early exit, so the time taken does not tell where the
    // first mismatch lies.
    diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return diff == 0;
}

}  // namespace orvane
