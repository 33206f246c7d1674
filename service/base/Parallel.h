#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace orvane {

// Runs work(i) for i in [begin, end) on a few threads (at most 8, one per core), each index
// once; returns when all are done. For files read and written one to an index.
inline void parallelFor(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& work) {
  if (end <= begin) return;
  const std::size_t threads =
      std::min<std::size_t>(end - begin, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::atomic<std::size_t> next{begin};
  const auto loop = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < end;) work(i);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(loop);
  loop();
  for (auto& t : pool) t.join();
}

}  // namespace orvane
