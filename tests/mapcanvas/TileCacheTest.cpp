#include "MapTestSupport.h"

#include "EventLoop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mapcanvas;
using namespace std::chrono_literals;

namespace {
std::vector<TileKey> row(int z, int from, int count) {
  std::vector<TileKey> keys;
  for (int x = from; x < from + count; ++x) keys.push_back({z, x, 0});
  return keys;
}
}  // namespace

TEST(TileCache, AsksInOrderWithinTheProvidersLimitAndDropsWhatNobodyNeeds) {
  auto provider = std::make_shared<FlatTileProvider>();
  provider->limit = 3;
  provider->delay = 20ms;
  TileCache cache(provider);
  QObject view, snapshot;
  cache.want(&view, row(4, 0, 6));
  EXPECT_EQ(provider->requested, QList<TileKey>({{4, 0, 0}, {4, 1, 0}, {4, 2, 0}}));
  // The view moved on: its old tiles still queued are never asked for; those running are called off.
  cache.want(&view, row(4, 10, 2));
  auto cancelled = provider->cancelled;
  std::sort(cancelled.begin(), cancelled.end(), [](const TileKey& a, const TileKey& b) { return a.x < b.x; });
  EXPECT_EQ(cancelled, QList<TileKey>({{4, 0, 0}, {4, 1, 0}, {4, 2, 0}}));
  // Two clients take turns: each one's most important tile goes first.
  cache.want(&snapshot, row(5, 0, 2));
  ASSERT_TRUE(runUntil([&] { return cache.contains({5, 1, 0}) && cache.contains({4, 11, 0}); }));
  EXPECT_EQ(provider->requested.mid(3, 4), QList<TileKey>({{4, 10, 0}, {4, 11, 0}, {5, 0, 0}, {5, 1, 0}}));
  EXPECT_FALSE(cache.contains({4, 5, 0}));
  EXPECT_FALSE(provider->requested.contains(TileKey{4, 5, 0}));
  // Late answers to called-off requests are kept all the same.
  EXPECT_TRUE(cache.contains({4, 0, 0}));
}

TEST(TileCache, StaysWithinItsBudgetExceptForTilesInUse) {
  auto provider = std::make_shared<FlatTileProvider>();
  const qint64 tileBytes = 256 * 256 * 4;
  TileCache cache(provider, 4 * tileBytes);
  QObject view;
  cache.want(&view, row(6, 0, 6));  // more than the budget, all needed now
  ASSERT_TRUE(runUntil([&] { return cache.count() == 6; }));
  EXPECT_EQ(cache.totalBytes(), 6 * tileBytes);
  // Needed elsewhere, the oldest go first, down to the budget.
  cache.tile({6, 0, 0});  // just used
  cache.want(&view, row(6, 20, 1));
  ASSERT_TRUE(runUntil([&] { return cache.contains({6, 20, 0}); }));
  EXPECT_EQ(cache.totalBytes(), 4 * tileBytes);
  EXPECT_TRUE(cache.contains({6, 0, 0}));
  EXPECT_TRUE(cache.contains({6, 20, 0}));
  EXPECT_FALSE(cache.contains({6, 1, 0}));
  EXPECT_FALSE(cache.contains({6, 2, 0}));
  // A client that goes away frees what it held on to.
  {
    QObject gone;
    cache.want(&gone, row(6, 30, 5));
    ASSERT_TRUE(runUntil([&] { return cache.contains({6, 34, 0}); }));
    EXPECT_EQ(cache.count(), 6);  // its five and the view's one
  }
  EXPECT_EQ(cache.totalBytes(), 4 * tileBytes);
}

TEST(TileCache, AFailedTileIsNotAskedForAgainRightAway) {
  auto provider = std::make_shared<FlatTileProvider>();
  provider->fails = [](const TileKey& key) { return key.x == 1; };
  TileCache cache(provider);
  QSignalSpy failed(&cache, &TileCache::tileFailed);
  QObject view;
  cache.want(&view, row(3, 0, 2));
  ASSERT_TRUE(runUntil([&] { return failed.size() == 1 && cache.contains({3, 0, 0}); }));
  EXPECT_EQ(cache.failure({3, 1, 0}), QStringLiteral("scripted failure"));
  cache.want(&view, row(3, 0, 2));
  drainEvents();
  EXPECT_EQ(provider->requested.count(TileKey{3, 1, 0}), 1);
}
