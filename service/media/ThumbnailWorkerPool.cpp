/*
 * Jobs pass through one bounded queue: enqueue() adds them, run() takes them off on a worker
 * thread, and watch() puts a fresh thread in place of a worker busy for too long. One mutex in the
 * shared State guards the queue and the worker list, and is released while a job runs. The
 * destructor raises the stop flag, wakes everyone, then joins the watcher before the workers.
 */
#include "media/ThumbnailWorkerPool.h"

#include "base/ThreadPriority.h"
#include "media/ThumbnailRenderer.h"

#include <vips/vips.h>

#include <algorithm>

namespace orvane {

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ThumbnailWorkerPool::ThumbnailWorkerPool(unsigned threads, std::size_t queueLimit,
                                         std::chrono::milliseconds abandonAfter, int niceness)
    : threads_(threads), queueLimit_(queueLimit), abandonAfter_(abandonAfter), state_(std::make_shared<State>()) {
  // Set before a thread starts, since run() reads it without the mutex.
  state_->niceness = niceness;
  {
    const std::lock_guard lock(state_->mutex);
    for (unsigned i = 0; i < threads; ++i) startWorker();
  }
  watcher_ = std::thread([this] { watch(); });
}

ThumbnailWorkerPool::~ThumbnailWorkerPool() {
  std::vector<std::shared_ptr<Worker>> workers;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Work nobody started is dropped; its waiters get a broken promise at once.
    state_->queue.clear();
    // Emptied under the mutex, so the watcher finds nobody left to detach; the joins below run
    // unlocked because run() needs the mutex to finish.
    workers.swap(workers_);
  }
  state_->wake.notify_all();
  state_->watcherWake.notify_all();
  watcher_.join();
  for (auto& worker : workers) worker->thread.join();
}

std::size_t ThumbnailWorkerPool::abandonedRunning() const { return state_->abandonedRunning.load(); }

bool ThumbnailWorkerPool::enqueue(std::function<void()> job) {
  {
    const std::lock_guard lock(state_->mutex);
    // Counts waiting jobs, not running ones; a withdrawn job keeps its place until a worker takes
    // it off.
    if (state_->stopping || state_->queue.size() >= queueLimit_) return false;
    state_->queue.push_back(std::move(job));
  }
  state_->wake.notify_one();
  return true;
}

// Called with the state's mutex held.
void ThumbnailWorkerPool::startWorker() {
  auto worker = std::make_shared<Worker>();
  worker->thread = std::thread(run, state_, worker);
  workers_.push_back(std::move(worker));
}

void ThumbnailWorkerPool::run(std::shared_ptr<State> state, std::shared_ptr<Worker> worker) {
  if (state->niceness != 0) ThreadPriority::setNiceness(state->niceness);
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) break;
    auto job = std::move(state->queue.front());
    state->queue.pop_front();
    worker->busySince = nowNs();
    lock.unlock();
    job();
    lock.lock();
    worker->busySince = 0;
    // A replacement has already been started, so going back to the queue would leave one thread
    // too many.
    if (worker->abandoned) break;
  }
  if (worker->abandoned) --state->abandonedRunning;
  lock.unlock();
  // libvips keeps per-thread buffers.
  if (ThumbnailRenderer::isInitialised()) vips_thread_shutdown();
}

void ThumbnailWorkerPool::watch() {
  // A limit of 400 ms is checked every 100 ms; 2 s would give 500 ms and is held to 250.
  const auto period = std::clamp(abandonAfter_ / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
  std::unique_lock lock(state_->mutex);
  while (!state_->stopping) {
    state_->watcherWake.wait_for(lock, period, [this] { return state_->stopping; });
    const std::int64_t now = nowNs();
    const std::int64_t limit = std::chrono::nanoseconds(abandonAfter_).count();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      const auto worker = workers_[i];
      const std::int64_t since = worker->busySince;
      // With 4 threads, up to 4 given-up ones run beside the pool's 4; at that cap an overdue
      // worker stays and is looked at again next period.
      if (since == 0 || now - since <= limit || state_->abandonedRunning >= threads_) continue;
      worker->abandoned = true;
      ++state_->abandonedRunning;
      worker->thread.detach();
      workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
      startWorker();
      // The erase moved the next worker into slot i; at i = 0 the unsigned wrap is undone by ++i.
      --i;
    }
  }
}

}  // namespace orvane
