/*
 * Keeps pending tasks in a map ordered by due time and runs them one after another on a single
 * detached thread. The thread sleeps until the earliest task is due, and schedule wakes it to look
 * again. Tasks share that thread, so a slow one holds up those behind it.
 */
#include "BurstMediaIOTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct BurstMediaIOTimer::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<Task, Cancel>> tasks;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (tasks.empty()) {
        wake.wait(lock);
        continue;
      }
      const auto due = tasks.begin()->first;
      // Looked at afresh after each wake, because a newly scheduled task may now come first.
      if (std::chrono::steady_clock::now() < due) {
        wake.wait_until(lock, due);
        continue;
      }
      auto [task, cancelled] = std::move(tasks.begin()->second);
      tasks.erase(tasks.begin());
      // Unlocked so that the task may itself call schedule, which takes this mutex.
      lock.unlock();
      if (!cancelled->load()) task();
      lock.lock();
    }
  }
};

BurstMediaIOTimer::BurstMediaIOTimer() : state_(std::make_shared<State>()) {
  std::thread([state = state_] { state->run(); }).detach();
}

BurstMediaIOTimer& BurstMediaIOTimer::shared() {
  // Never destroyed: its thread may be waiting when the program ends.
  static BurstMediaIOTimer* timer = new BurstMediaIOTimer;
  return *timer;
}

BurstMediaIOTimer::Cancel BurstMediaIOTimer::schedule(std::chrono::steady_clock::duration delay, Task task) {
  auto handle = std::make_shared<std::atomic<bool>>(false);
  {
    const std::lock_guard lock(state_->mutex);
    state_->tasks.emplace(std::chrono::steady_clock::now() + delay, std::pair{std::move(task), handle});
  }
  state_->wake.notify_one();
  return handle;
}
