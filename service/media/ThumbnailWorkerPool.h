#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvane {

// A fixed set of threads that render thumbnails, one image each at a time. Request threads
// only wait here, so however many thumbnails are asked for, decoding takes at most these
// threads and the server keeps request threads free for everything else.
//
// A render that runs past abandonAfter is given up: its thread is left to finish on its own
// (its result is dropped) and a fresh thread takes its place, so one file that a decoder
// cannot get through never takes a renderer for good. At most as many threads as the pool
// has may be given up at once; past that the pool waits for one of them to end.
//
// A pool for background work gives its threads a nice value (see ThreadPriority).
class ThumbnailWorkerPool {
 public:
  ThumbnailWorkerPool(unsigned threads, std::size_t queueLimit, std::chrono::milliseconds abandonAfter,
                      int niceness = 0);
  ~ThumbnailWorkerPool();
  ThumbnailWorkerPool(const ThumbnailWorkerPool&) = delete;
  ThumbnailWorkerPool& operator=(const ThumbnailWorkerPool&) = delete;

  // A queued piece of work: its result, and a way to withdraw it while it waits.
  template <class R>
  struct Ticket {
    std::future<R> result;
    std::shared_ptr<std::atomic<bool>> withdrawn;
    // Waits up to timeout; when the result is not there by then, the work is withdrawn (it
    // does not start if it has not) and nothing is returned. Nothing either when the work was
    // dropped unstarted, no longer wanted.
    std::optional<R> waitFor(std::chrono::milliseconds timeout) {
      if (result.wait_for(timeout) != std::future_status::ready) {
        withdrawn->store(true);
        return std::nullopt;
      }
      try {
        return result.get();
      } catch (const std::future_error&) {
        return std::nullopt;
      }
    }
  };

  // Queues work; nothing when the queue is full. stillWanted, when given, is asked as the work
  // is about to start: work whose asker has gone by then is dropped, not run.
  template <class F>
  std::optional<Ticket<std::invoke_result_t<F>>> submit(F work, std::function<bool()> stillWanted = {}) {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    Ticket<R> ticket{task->get_future(), std::make_shared<std::atomic<bool>>(false)};
    if (!enqueue([task, withdrawn = ticket.withdrawn, stillWanted = std::move(stillWanted)] {
          if (!*withdrawn && (!stillWanted || stillWanted())) (*task)();
        })) {
      return std::nullopt;
    }
    return ticket;
  }

  unsigned threadCount() const { return threads_; }
  // Threads given up on whose render has not ended yet.
  std::size_t abandonedRunning() const;

 private:
  struct Worker {
    std::thread thread;
    std::atomic<std::int64_t> busySince{0};  // steady-clock nanoseconds; 0 while idle
    std::atomic<bool> abandoned{false};
  };
  // Shared with the threads, so a thread given up on may outlive the pool.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;         // workers
    std::condition_variable watcherWake;  // the thread that gives up on long renders
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::atomic<std::size_t> abandonedRunning{0};
    int niceness = 0;
  };

  bool enqueue(std::function<void()> job);
  void startWorker();
  static void run(std::shared_ptr<State> state, std::shared_ptr<Worker> worker);
  void watch();

  const unsigned threads_;
  const std::size_t queueLimit_;
  const std::chrono::milliseconds abandonAfter_;
  std::shared_ptr<State> state_;
  std::vector<std::shared_ptr<Worker>> workers_;  // guarded by state_->mutex
  std::thread watcher_;
};

}  // namespace orvane
