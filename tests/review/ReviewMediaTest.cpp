/*
 * Checks the steps from a pane's size to a frame on screen: the pixel target and bucket, the
 * memory that keeps decoded frames, and the loader that shares a few slots among requests. The
 * memory is static and outlives a test, so both fixtures clear it first. The loader gets a fetch
 * that sleeps on a manual clock; requests therefore pile up in a known order until a test advances
 * the time, and finished fetches then free slots for the waiting ones.
 */
#include "review/ReviewImageMemory.h"
#include "review/ReviewMediaLoader.h"
#include "review/ReviewMediaTarget.h"

#include "ManualClock.h"
#include "ReviewFixtures.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <semaphore>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ReviewMediaTarget::ContentMode;

// At scale 2 the pane is 760 × 988 pixels. To fill it, a 3:2 photo takes the full height and is
// 988 × 1.5 = 1482 wide; to fit, it takes the width and is 760 / 1.5 = 506.7, so 507 high. A 1000
// × 40 photo is not enlarged past 1000, but its short side is raised to 64.
TEST(ReviewMediaTest, TargetPixelsFitThePaneAndNeverExceedThePhotoOrTheCeiling) {
  struct Case {
    QSizeF pane;
    // Scale 0.5 yields 667, half of the 1334 at scale 2 and not a quarter, so a scale below 1 does
    // not shrink the target further.
    qreal scale;
    // With either side absent the target is a square. A side of 0 counts as absent too, hence 1334
    // again in the last case.
    std::optional<qint64> w, h;
    ContentMode mode;
    qreal zoom;
    QSize expected;
  } cases[] = {
      {{380, 494}, 2, std::nullopt, std::nullopt, ContentMode::fill, 1, {1334, 1334}},
      {{380, 494}, 2, 6000, 4000, ContentMode::fill, 1, {1482, 988}},
      {{380, 494}, 2, 6000, 4000, ContentMode::fit, 1, {760, 507}},
      {{380, 494}, 2, 1000, 40, ContentMode::fill, 1, {1000, 64}},
      {{380, 494}, 2, 30, 30, ContentMode::fill, 1, {64, 64}},
      {{380, 494}, 0.5, std::nullopt, std::nullopt, ContentMode::fill, 1, {667, 667}},
      {{380, 494}, 4, std::nullopt, std::nullopt, ContentMode::fill, 3, {2048, 2048}},
      {{380, 494}, 2, 0, 4000, ContentMode::fill, 1, {1334, 1334}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReviewMediaTarget::targetPixels(c.pane, c.scale, c.w, c.h, c.mode, c.zoom), c.expected)
        << c.expected.width() << "x" << c.expected.height();
  }
  // A side may pass its bucket a little before the next one is chosen: by 40 pixels at 480, 50 at
  // 1000 and 80 at 1600. The other side of 10 shows that the longer one decides.
  for (auto [side, bucket] : {std::pair{520, 480}, {521, 1000}, {1050, 1000}, {1051, 1600}, {1680, 1600}, {1681, 2400}}) {
    EXPECT_EQ(ReviewMediaTarget::localBucketSize({side, 10}), bucket) << side;
  }
}

class ReviewMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ReviewImageMemory::clearAll(); }
  // Frames are 3:2 with side as the width, so pixelWidth in the checks equals the number passed
  // here. The pixels stay unset, as only sizes and the degraded flag matter.
  static ReviewDecodedFrame frame(int side, bool degraded = false) {
    return ReviewDecodedFrame(QImage(side, side * 2 / 3, QImage::Format_RGB32), degraded);
  }
};

TEST_F(ReviewMemoryTest, SharpLookupsSkipSmallerBucketsAndDegradedFramesAndStoresKeepTheBetterFrame) {
  ReviewImageMemory::store(frame(600), "a", 600);
  EXPECT_FALSE(ReviewImageMemory::frame("a", 1000));
  ReviewImageMemory::store(frame(1600, true), "a", 1600);
  EXPECT_FALSE(ReviewImageMemory::frame("a", 1000));
  ReviewImageMemory::store(frame(1000), "a", 1000);
  EXPECT_EQ(ReviewImageMemory::frame("a", 1000)->pixelWidth, 1000);
  EXPECT_TRUE(ReviewImageMemory::bestAvailablePreview("a")->isDegraded);  // the 1600 one comes first

  // All three go under one key. The sharp 1200 survives both a smaller sharp frame and a wider
  // degraded one.
  ReviewImageMemory::store(frame(1200), "b", 1000);
  ReviewImageMemory::store(frame(1000), "b", 1000);
  ReviewImageMemory::store(frame(1400, true), "b", 1000);
  EXPECT_EQ(ReviewImageMemory::frame("b", 1000)->pixelWidth, 1200);
  EXPECT_EQ(ReviewImageMemory::cacheKey("a1b2", 1000), "a1b2#1000");
}

TEST_F(ReviewMemoryTest, MemoryStaysWithinItsCountAndByteLimits) {
  for (int i = 0; i < 200; ++i) ReviewImageMemory::store(frame(100), QString::number(i), 480);
  EXPECT_EQ(ReviewImageMemory::frameCount(), ReviewImageMemory::kFrameCountLimit);
  // The newest frame is kept and the first one stored has made room for it.
  EXPECT_TRUE(ReviewImageMemory::frame("199", 480));
  EXPECT_FALSE(ReviewImageMemory::frame("0", 480));
  ReviewImageMemory::clearAll();
  // RGB32 takes four bytes a pixel, so a frame costs 2400 × 1600 × 4 = 15.36 million bytes and
  // twenty would cost about 307 million. The byte limit has to evict here, well before the count
  // limit could.
  for (int i = 0; i < 20; ++i) ReviewImageMemory::store(frame(2400), QString::number(i), 2400);
  EXPECT_LE(ReviewImageMemory::frameCost(), ReviewImageMemory::kFrameCostLimit);
  EXPECT_LT(ReviewImageMemory::frameCount(), 20);
}

namespace {

// A thumbnail fetch that answers after a delay on virtual time; counts its calls.
struct FakeFetches {
  ManualClock* clock = nullptr;
  std::vector<QUrl> calls;
  std::chrono::milliseconds latency{100};
  QSet<QString> failing;  // stack ids whose fetch gives no image
};

// The url is taken by value because the coroutine resumes after the caller's argument may be gone.
// The call is recorded before the sleep, so calls counts fetches that have started, answered or
// not.
QCoro::Task<QImage> fakeFetch(FakeFetches* fetches, QUrl url) {
  fetches->calls.push_back(url);
  co_await fetches->clock->sleep(fetches->latency);
  const QString path = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
  for (const QString& id : fetches->failing) {
    // Matches a part of the path, so a failing id "p1" would fail "p10" as well.
    if (path.contains(id)) co_return QImage();
  }
  // The size asked for is ignored. Memory goes by bucket, which is why a lookup at 1000 still
  // finds this small picture.
  co_return QImage(120, 80, QImage::Format_RGB32);
}

class ReviewLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReviewImageMemory::clearAll();
    fetches.clock = &clock;
  }
  // Each request gets its own entry: nullopt until it is answered, then true for a frame or false
  // for none. The callback keeps an index and not a pointer, because later calls grow the vector
  // and may move its entries.
  quint64 ask(const QString& id, bool high, std::vector<std::optional<bool>>& results) {
    const size_t slot = results.size();
    results.push_back(std::nullopt);
    return loader.request(reviewStack(id), 1000, high, nullptr, [&results, slot](std::optional<ReviewDecodedFrame> f) {
      results[slot] = f.has_value();
    });
  }
  // Turns the path in the url back into the stack id: "/lib/w0.jpg" gives "w0".
  QString fetchedId(size_t i) const {
    return QUrlQuery(fetches.calls.at(i)).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded).section('/', -1).section('.', 0, 0);
  }

  ManualClock clock;
  FakeFetches fetches;
  // Declared last, so it is destroyed first, while the clock and the fetch record it uses still
  // exist.
  ReviewMediaLoader loader{[this](QUrl url, int) { return fakeFetch(&fetches, url); }, clock};
};

}  // namespace

TEST_F(ReviewLoaderTest, TwoRequestsForOneStackAndBucketShareOneLoadAndTheFrameStaysInMemory) {
  std::vector<std::optional<bool>> results;
  ask("a", true, results);
  const quint64 second = ask("a", true, results);
  EXPECT_EQ(fetches.calls.size(), 1u);
  loader.cancel(second);  // one leaving does not stop the other's load
  clock.advance(100ms);
  EXPECT_EQ(results[0], std::optional<bool>(true));
  // A cancelled request gets no callback at all, so its entry stays nullopt rather than false.
  EXPECT_EQ(results[1], std::nullopt);
  EXPECT_TRUE(ReviewImageMemory::frame("a", 1000));
  // Answered from memory, at once, without a fetch.
  ask("a", true, results);
  EXPECT_EQ(results[2], std::optional<bool>(true));
  EXPECT_EQ(fetches.calls.size(), 1u);
  EXPECT_EQ(loader.inFlightLoads(), 0);
}

TEST_F(ReviewLoaderTest, FourLoadsRunAtOnceAndAPhotoViewGoesAheadOfWaitingPrewarms) {
  std::vector<std::optional<bool>> results;
  // Prewarms take all four slots first, so everything asked for after them has to wait.
  for (const char* id : {"r0", "r1", "r2", "r3"}) ask(id, false, results);
  for (const char* id : {"w0", "w1", "w2"}) ask(id, false, results);
  ask("view", true, results);
  EXPECT_EQ(loader.activeLoads(), 4);
  EXPECT_EQ(loader.waitingLoads(), 4);
  EXPECT_EQ(fetches.calls.size(), 4u);
  clock.advance(100ms);
  ASSERT_GE(fetches.calls.size(), 5u);
  // Index 4 is the first fetch after the opening four. "view" asked last and still got it, ahead
  // of w0 to w2.
  EXPECT_EQ(fetchedId(4), "view");
  clock.advance(300ms);
  for (const auto& r : results) EXPECT_EQ(r, std::optional<bool>(true));
  EXPECT_EQ(loader.activeLoads(), 0);
}

TEST_F(ReviewLoaderTest, TheNinthWaitingPrewarmPushesTheOldestOutAndCancelledWaitersLeaveTheQueue) {
  std::vector<std::optional<bool>> results;
  // These fill the slots, so the nine low requests below all queue. Entry 4 of results is then
  // low0, the first to wait.
  for (int i = 0; i < 4; ++i) ask(QStringLiteral("run%1").arg(i), true, results);
  for (int i = 0; i < 9; ++i) ask(QStringLiteral("low%1").arg(i), false, results);
  EXPECT_EQ(results[4], std::optional<bool>(false));  // the oldest waiter, dropped without a request
  EXPECT_EQ(loader.waitingLoads(), 8);
  const quint64 late = ask("late", true, results);
  loader.cancel(late);
  EXPECT_EQ(loader.waitingLoads(), 8);
  clock.advance(2s);
  // All eight low ones ran, so the high request that joined the queue pushed no prewarm out.
  EXPECT_EQ(fetches.calls.size(), 12u);  // 4 running + 8 low, never the dropped or cancelled one
  EXPECT_EQ(results.back(), std::nullopt);
}

TEST_F(ReviewLoaderTest, ALimitedDecodeWaitsForASlotGoesAheadOfPrewarmsAndHoldsItsSlotUntilDone) {
  std::vector<std::optional<bool>> results;
  for (const char* id : {"r0", "r1", "r2", "r3"}) ask(id, true, results);
  ask("w0", false, results);
  // Atomic because the decode runs on another thread; it blocks on the semaphore while this thread
  // goes on checking.
  std::atomic<bool> started = false;
  std::binary_semaphore release(0);
  const QFuture<int> decoded = loader.runLimited<int>([&] {
    started = true;
    release.acquire();
    return 7;
  });
  // Gives a decode that was started too early the chance to show itself before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(started);
  EXPECT_EQ(loader.waitingLoads(), 2);
  // The first freed slot goes to the decode, the next to the waiting prewarm.
  clock.advance(100ms);
  // The decode runs in real time, which the manual clock does not drive, so this has to wait for
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 30000));
  EXPECT_EQ(fetches.calls.size(), 5u);
  // The decode and w0, the fifth fetch, hold the two slots.
  EXPECT_EQ(loader.activeLoads(), 2);
  clock.advance(100ms);
  EXPECT_EQ(loader.activeLoads(), 1);  // the decode still holds its slot
  release.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.activeLoads() == 0; }, 30000));
  EXPECT_EQ(decoded.result(), 7);
  EXPECT_EQ(loader.inFlightLoads(), 0);
}

TEST_F(ReviewLoaderTest, AFailedFetchAnswersNoneAndStoresNothing) {
  fetches.failing = {"bad"};
  std::vector<std::optional<bool>> results;
  ask("bad", true, results);
  clock.advance(100ms);
  // A failure is answered with false, unlike a cancelled request, which hears nothing.
  EXPECT_EQ(results[0], std::optional<bool>(false));
  EXPECT_FALSE(ReviewImageMemory::bestAvailablePreview("bad"));
}

TEST_F(ReviewLoaderTest, ThePrewarmWarmsNeighboursTwoAtATimeAfterItsPause) {
  using Indices = std::vector<int>;
  EXPECT_EQ(ReviewMediaLoader::prewarmIndices(0, 3), (Indices{1, 2}));
  EXPECT_EQ(ReviewMediaLoader::prewarmIndices(9, 10), (Indices{8}));
  EXPECT_EQ(ReviewMediaLoader::prewarmIndices(0, 1), Indices{});
  // The next stack comes first, then the previous one, then three more ahead. Indices outside the
  // deck are dropped, which is why 9 of 10 leaves only 8.
  EXPECT_EQ(ReviewMediaLoader::prewarmIndices(5, 20), (Indices{6, 4, 7, 8, 9}));

  const std::vector<GalleryStack> deck = reviewStacks("p", 10, "2024-03");
  loader.updateSlidingPrewarm(deck, 5, {340, 442}, 1);
  // The pause is 55 ms: nothing is fetched at 54, and one more millisecond starts the first pair.
  clock.advance(54ms);
  EXPECT_TRUE(fetches.calls.empty());
  clock.advance(1ms);
  ASSERT_EQ(fetches.calls.size(), 2u);
  EXPECT_EQ(fetchedId(0), "p6");
  EXPECT_EQ(fetchedId(1), "p4");
  clock.advance(100ms);
  EXPECT_EQ(fetches.calls.size(), 4u);
  // Stepping on cancels the rest; the next prewarm skips what memory holds.
  loader.updateSlidingPrewarm(deck, 6, {340, 442}, 1);
  // Around index 6 the wanted stacks are 7, 5, 8 and 9, since 10 is past the end of the deck.
  clock.advance(1s);
  EXPECT_EQ(fetchedId(fetches.calls.size() - 1), "p9");
  EXPECT_EQ(fetches.calls.size(), 6u);  // p5 and p9; p7 and p8 were already on their way
}
