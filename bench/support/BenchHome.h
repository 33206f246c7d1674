#pragma once

// The service serves and changes files only in the home folder, on mounted volumes and in
// index roots that lead there; a benchmark's library lies in a scratch folder of its own, which
// therefore stands for the home folder of the benchmark's process.

#include <cstdlib>
#include <filesystem>

namespace bench {

inline void homeAt(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  ::setenv("HOME", std::filesystem::absolute(folder).c_str(), 1);
}

}  // namespace bench
