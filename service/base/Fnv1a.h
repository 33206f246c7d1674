#pragma once

#include <cstdint>
#include <string_view>

namespace orvane {

// FNV-1a over bytes: a stable 64-bit name for a text, the same in every build and run (stored
// stack ids and file names are made of it).
inline std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace orvane
