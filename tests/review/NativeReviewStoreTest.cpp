/*
 * Drives the review store through its calls against a faked gallery server and a manually advanced
 * clock, then reads its state back. Showing the page draws a group from the served pool into a
 * deck; decisions, steps and jumps move the index through it and can end in the summary. Timed
 * effects follow the clock, so the amount advanced between calls decides what a check sees. Pool
 * reloads are asynchronous and must finish before their result is read.
 */
#include "ReviewStoreFixture.h"

using namespace std::chrono_literals;

TEST_F(ReviewStoreFixture, ShowingThePageDrawsAMonthFromTheOnlinePool) {
  servePool(24);
  showPage();
  const auto sent = fake.requests("GET", "api/gallery");
  ASSERT_EQ(sent.size(), 1u);
  using Query = QList<std::pair<QString, QString>>;
  EXPECT_EQ(sent[0].query, (Query{{"limit", "1200"}, {"offset", "0"}, {"online_only", "1"}}));
  EXPECT_EQ(store.items().size(), 20u);
  EXPECT_EQ(store.groupTitle(), "2024 年 3 月");
  EXPECT_EQ(store.filterCounts().value(ReviewCategory::all), 24);
}

TEST_F(ReviewStoreFixture, KeepingShowsTheNoticeAndStepsAQuickSecondStepEasesOut) {
  servePool(8);
  showPage();
  decide(ReviewDecision::keep);
  EXPECT_EQ(store.index(), 1);
  EXPECT_EQ(store.notice(), "已保留 · Ctrl+Z 撤回");
  EXPECT_EQ(store.swipeExit(), (DeckSwipeExit{store.items()[0].stackId, DeckSwipeDirection::down}));
  clock.advance(100ms);
  store.goNext();
  EXPECT_FALSE(store.lastMotion().spring);  // within 0.22 s of the decision
  EXPECT_FALSE(store.swipeExit());
  clock.advance(1300ms);
  EXPECT_EQ(store.notice(), "");
  clock.advance(500ms);
  store.goNext();
  EXPECT_TRUE(store.lastMotion().spring);

  // Two steps after the keep have brought the index to 3. Removing that card moves on, and the
  // undo below both drops the mark and returns to 3.
  decide(ReviewDecision::remove);
  EXPECT_EQ(store.notice(), "");
  EXPECT_TRUE(store.deleteSinkVisible());
  clock.advance(560ms);
  EXPECT_FALSE(store.deleteSinkVisible());
  EXPECT_TRUE(store.swipeExit());
  clock.advance(80ms);
  EXPECT_FALSE(store.swipeExit());
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);
  store.undoLastAction();
  EXPECT_TRUE(store.deck().deleteItems().empty());
  EXPECT_EQ(store.index(), 3);
}

TEST_F(ReviewStoreFixture, TheLastCardOpensTheSummaryUnlessTheUserStepsBackFirst) {
  servePool(4);
  showPage();
  store.jump(5);
  // Jumps are held to the deck: from 0, five forward stops at 3, the last of four cards.
  EXPECT_EQ(store.index(), 3);
  decide(ReviewDecision::remove);
  EXPECT_EQ(store.index(), 3);
  clock.advance(460ms);
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_TRUE(store.swipeExit());
  clock.advance(220ms);
  EXPECT_FALSE(store.swipeExit());

  store.resetAfterSummary();
  EXPECT_EQ(store.phase(), ReviewPhase::deck);
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);  // decisions stay, undo steps go
  EXPECT_TRUE(store.deck().undoStack().empty());
  store.jump(5);
  decide(ReviewDecision::keep);
  clock.advance(200ms);
  // Stepping back 200 ms after the decision cancels the pending summary; the further second runs
  // well past the 460 ms that opened it above.
  store.goPrevious();
  clock.advance(1s);
  EXPECT_EQ(store.phase(), ReviewPhase::deck);

  store.jump(-5);
  EXPECT_EQ(store.index(), 0);
  store.jump(5);
  // The first jump only reaches the last card; a forward jump from there opens the summary.
  store.jump(5);
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
}

TEST_F(ReviewStoreFixture, ANewerNoticeReplacesTheOldAndOnlyItsTimerHidesIt) {
  store.showNotice("one");
  clock.advance(1s);
  store.showNotice("two");
  // This is 3 s after "one", whose time would have run out by 2.4 s, yet "two" is only 2 s old and
  // must still show.
  clock.advance(2s);
  EXPECT_EQ(store.notice(), "two");
  clock.advance(400ms);
  EXPECT_EQ(store.notice(), "");
}

TEST_F(ReviewStoreFixture, ThePrewarmCardFollowsTheStage) {
  // The height is 1.3 times the width in each case: 340 × 1.3 = 442.
  EXPECT_EQ(NativeReviewStore::cardSize({1000, 600}), QSizeF(340, 442));
  EXPECT_EQ(NativeReviewStore::cardSize({600, 600}), QSizeF(300, 390));
  EXPECT_EQ(NativeReviewStore::cardSize({}), QSizeF(380, 494));
}

TEST_F(ReviewStoreFixture, AnUnmountedDriveInTheGroupRedrawsItWithTheNotice) {
  // Two photos of the group lie on a drive that is not there.
  servePool(6, "2024-03", {"/Volumes/Gone/a.jpg", "/media/Gone-Drive/b.jpg"});
  showPage();
  for (const GalleryStack& stack : store.items()) EXPECT_FALSE(stack.displayPhoto.filePath.contains("Gone"));
  EXPECT_EQ(store.pool().onlineLocalStacks().size(), 6u);

  // Unmounting a drive unrelated to the group keeps it; the pool and the counts refresh.
  const auto before = store.items();
  store.handleVolumeUnmount();
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));
  EXPECT_EQ(store.items(), before);
  EXPECT_EQ(store.notice(), "");

  // A photo of the group whose file went away with its drive: a new group and the notice.
  servePool(6);
  QFile::remove(store.items()[0].displayPhoto.filePath);
  store.handleVolumeUnmount();
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));
  EXPECT_EQ(store.notice(), "外接硬盘已断开，已自动刷新为本机照片组");
  // One of the six served photos has lost its file, so the new group can hold only five.
  EXPECT_EQ(store.items().size(), 5u);
}

TEST_F(ReviewStoreFixture, AFailedReloadKeepsThePoolAndAnEmptyPoolShowsAnEmptyDeck) {
  servePool(5);
  showPage();
  fake.on("GET", "api/gallery", {500, R"({"detail":"busy"})"});
  await(store.pool().refreshOnlineLocalPool(fake.baseUrl()));
  EXPECT_EQ(store.pool().onlineLocalStacks().size(), 5u);

  QFile::remove(store.pool().onlineLocalStacks()[0].displayPhoto.filePath);
  // An unparseable body counts as a failed reload even with status 200. The pool is kept, but
  // entries whose file has gone are dropped, so five become four.
  fake.on("GET", "api/gallery", {200, "not json"});
  await(store.pool().refreshOnlineLocalPool(fake.baseUrl()));
  EXPECT_EQ(store.pool().onlineLocalStacks().size(), 4u);

  // A valid page without items is no failure, so it does empty the pool.
  fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page({})));
  store.syncSourcePoolAndValidateDeck(true);
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));
  // The gallery store has no stacks either: nothing to review.
  EXPECT_TRUE(store.items().empty());
  EXPECT_EQ(store.groupTitle(), "全部照片");
}
