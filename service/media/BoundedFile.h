#pragma once

#include "base/PosixFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// A regular file read by position, where a read reaching past the end fails instead of
// returning less: the readers of camera structures trust no offset or count they find.
class BoundedFile {
 public:
  explicit BoundedFile(const std::string& path);
  std::uint64_t size() const { return size_; }
  bool read(std::uint64_t at, void* out, std::size_t count) const;
  // Integers in the byte order given; none past the end.
  std::optional<std::uint16_t> u16(std::uint64_t at, bool little) const;
  std::optional<std::uint32_t> u32(std::uint64_t at, bool little) const;

 private:
  Fd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace orvane
