#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

// Runs work(i) for i in [begin, end) on a few threads (at most 8, one per core), each index
// once; returns when all are done. For files read and written one to an index. Work that
// mostly waits for the disk (a sync, a rename) may take more threads (`waiting`): the disk
// then serves their waits together.
inline void parallelFor(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& work,
                        std::size_t waiting = 0) {
  if (end <= begin) return;
  const std::size_t threads = std::min<std::size_t>(
      end - begin, waiting > 0 ? waiting : std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::atomic<std::size_t> next{begin};
  const auto loop = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < end;) work(i);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(loop);
  loop();
  for (auto& t : pool) t.join();
}

// Prepares items on a few threads (at most 8), taken in order, while the calling thread
// finishes them a run of `run` at a time: finish(begin, end) is called for [begin, end) once
// each of its items is prepared, run after run, so that finishing one run overlaps preparing
// the next ones (a file's new bytes written while those before it take their place). Runs
// already prepared when their turn comes are finished together, in one call: each call waits
// for the disk once, and by the time the first run's files are on disk the disk has mostly
// taken the later ones' as well. When
// finish returns false no further run is finished and no item not yet begun is prepared; this
// returns, once the items begun are prepared, with the end of the last run finished.
inline std::size_t pipelinedRuns(std::size_t count, std::size_t run, const std::function<void(std::size_t)>& prepare,
                                 const std::function<bool(std::size_t, std::size_t)>& finish) {
  if (count == 0 || run == 0) return 0;
  const std::size_t runs = (count + run - 1) / run;
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::size_t> prepared(runs, 0);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  const auto work = [&] {
    for (std::size_t i; !stop && (i = next.fetch_add(1)) < count;) {
      prepare(i);
      {
        std::lock_guard lock(mutex);
        ++prepared[i / run];
      }
      ready.notify_one();
    }
  };
  const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  const auto joined = [&] {
    stop = true;
    for (auto& t : pool) t.join();
  };
  std::size_t finished = 0;
  try {
    const auto whole = [&](std::size_t r) { return prepared[r] == std::min(count, (r + 1) * run) - r * run; };
    for (std::size_t r = 0; r < runs;) {
      std::size_t last = r;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return whole(r); });
        while (last + 1 < runs && whole(last + 1)) ++last;
      }
      const std::size_t end = std::min(count, (last + 1) * run);
      if (!finish(r * run, end)) break;
      finished = end;
      r = last + 1;
    }
  } catch (...) {
    joined();
    throw;
  }
  joined();
  return finished;
}

}  // namespace orvane
