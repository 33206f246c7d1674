#include "base/ByteBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using orvane::ByteBudget;
using namespace std::chrono_literals;

// Threads reading files whole never hold more than the budget together; a file larger than the
// whole budget waits for the others and then runs alone.
TEST(ByteBudget, HoldsNoMoreThanItsLimitAndRunsAnOversizedFileAlone) {
  ByteBudget budget(100);
  std::atomic<std::uint64_t> most{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        const auto hold = budget.take(40);
        std::uint64_t seen = budget.held(), was = most.load();
        while (seen > was && !most.compare_exchange_weak(was, seen)) {
        }
        std::this_thread::sleep_for(100us);
      }
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_LE(most.load(), 100u);
  EXPECT_GE(most.load(), 80u) << "two fit side by side";
  EXPECT_EQ(budget.held(), 0u);

  std::atomic<bool> bigRan{false};
  std::thread big;
  {
    const auto small = budget.take(10);
    big = std::thread([&] {
      const auto hold = budget.take(250);
      bigRan = true;
      EXPECT_EQ(budget.held(), 250u);
    });
    // It waits for room, and has not run, for as long as the other file is held.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (budget.waiting() == 0 && !bigRan && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(budget.waiting(), 1);
    EXPECT_FALSE(bigRan) << "it waits while another file is held";
  }
  big.join();
  EXPECT_TRUE(bigRan);
  EXPECT_EQ(budget.held(), 0u);
}
