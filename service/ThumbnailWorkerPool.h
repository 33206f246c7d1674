#pragma once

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
class ThumbnailWorkerPool {
 public:
  ThumbnailWorkerPool(unsigned threads, std::size_t queueLimit);
  ~ThumbnailWorkerPool();
  ThumbnailWorkerPool(const ThumbnailWorkerPool&) = delete;
  ThumbnailWorkerPool& operator=(const ThumbnailWorkerPool&) = delete;

  // Queues work; nothing when the queue is full.
  template <class F>
  std::optional<std::future<std::invoke_result_t<F>>> submit(F work) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(work));
    auto future = task->get_future();
    if (!enqueue([task] { (*task)(); })) return std::nullopt;
    return future;
  }

  unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

 private:
  bool enqueue(std::function<void()> job);
  void run();

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orvane
