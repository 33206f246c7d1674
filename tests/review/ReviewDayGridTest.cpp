/*
 * Tests the grid that shows the photos taken on the front card's day, from its order and sizes to
 * the overlay on a live page. The rule tests call static functions and a bare deck; the fixture
 * serves one month of files, moves the front card onto 5 March and opens the grid by key, pinch or
 * store call. The store's dayContext is set while a grid is open and emptied by closing it,
 * picking a tile, changing category or losing a card's file. Clicks are ignored until the opening
 * flight is over, so a test that clicks has to wait.
 */
#include "review/NativeReviewView.h"
#include "review/ReviewDayGrid.h"
#include "review/ReviewDayGridOverlay.h"
#include "review/ReviewDate.h"
#include "review/ReviewDeck.h"
#include "review/ReviewInputMonitor.h"
#include "review/ReviewCardStage.h"

#include "ReviewStoreFixture.h"

#include <QApplication>
#include <memory>
#include <QLabel>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

// The month is set even when the time is empty, so such a stack belongs to a month but to no day.
// A missing width or height means the size is unknown.
GalleryStack dayStack(const QString& id, const QString& time, std::optional<int> w = {}, std::optional<int> h = {}) {
  GalleryStack stack = reviewStack(id, QStringLiteral("2024-03"));
  stack.displayPhoto.captureTime = time;
  stack.displayPhoto.width = w;
  stack.displayPhoto.height = h;
  return stack;
}

// A pool of one month on disk: `sameDay` photos taken on 5 March (at descending hours, so the
// grid's order differs from the pool's), the rest on other days.
class ReviewDayGridFixture : public ReviewStoreFixture {
 protected:
  // Photo i of the day is taken at 20 - i o'clock, so photo 0 at 20:00 and photo 6 at 14:00. The
  // others fall on day 10 + i, which keeps them off 5 March. Dates and hours stay valid up to 22
  // photos in all and 21 on the day.
  void serveDays(int sameDay, int otherDays) {
    QJsonArray stacks;
    for (int i = 0; i < sameDay + otherDays; ++i) {
      const QString path = folder.filePath(QStringLiteral("d%1.jpg").arg(i));
      // Opening for writing creates an empty file, so the path exists on disk although it holds no
      // picture.
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      const QString time = i < sameDay ? QStringLiteral("2024:03:05 %1:00:00").arg(20 - i, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("2024:03:%1 09:00:00").arg(10 + i, 2, 10, QLatin1Char('0'));
      GalleryJson::Stack s{QStringLiteral("d%1").arg(i), path, 1000};
      s.displayMore = QJsonObject{{"capture_month", "2024-03"}, {"capture_time", time}, {"width", 400}, {"height", 300}};
      stacks.append(GalleryJson::stack(s));
    }
    fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(stacks)));
  }
  // The page on a group of ten, its front card on a photo of 5 March.
  void showPageOnTheDay(int sameDay, int otherDays) {
    // The pool and the group size are set before the page exists, so that its first group is
    // already drawn with them.
    serveDays(sameDay, otherDays);
    store.setGroupSize(10);
    view = std::make_unique<NativeReviewView>(store);
    view->resize(1280, 860);
    view->show();
    // A failed ASSERT or FAIL leaves just this helper and not the test, which is why the callers
    // check HasFatalFailure afterwards.
    ASSERT_TRUE(runUntil([&] { return !store.items().empty(); }));
    frontOnTheDay();
  }
  // The front card's index moved onto a photo of 5 March.
  void frontOnTheDay() {
    // The walk goes forward with goNext, so it suits a fresh group whose index is still at the
    // start.
    for (int i = 0; i < static_cast<int>(store.items().size()); ++i) {
      if (ReviewDate::dayKey(store.items()[i]) == "2024-03-05") {
        while (store.index() < i) store.goNext();
        return;
      }
    }
    FAIL() << "no photo of the day in the group";
  }
  // The page refers to the base fixture's store. As a member of the derived class it is destroyed
  // before that store.
  std::unique_ptr<NativeReviewView> view;
};

}  // namespace

// Both ties are at 09:00 and keep their pool order, which takes a stable sort. The stack without a
// time is left out although its month matches.
TEST(ReviewDayGridRules, TheDayListsItsPhotosEarliestFirstWithTiesInPoolOrderAndFollowsTheCategory) {
  std::vector<GalleryStack> pool{dayStack("late", "2024:03:05 18:00:00"), dayStack("other", "2024:03:06 08:00:00"),
                                 dayStack("tieA", "2024:03:05 09:00:00"), dayStack("early", "2024:03:05 07:00:00"),
                                 dayStack("tieB", "2024:03:05 09:00:00"), dayStack("nodate", "")};
  pool[0].source = QStringLiteral("截图");
  std::vector<QString> ids;
  for (const GalleryStack& s : ReviewDayGrid::dayItems(pool, "2024-03-05", ReviewCategory::all)) ids.push_back(s.stackId);
  EXPECT_EQ(ids, (std::vector<QString>{"early", "tieA", "tieB", "late"}));
  // In spite of its name, this list holds screenshots: the one stack of the day whose source was
  // set above.
  const auto portraits = ReviewDayGrid::dayItems(pool, "2024-03-05", ReviewCategory::screenshots);
  ASSERT_EQ(portraits.size(), 1u);
  EXPECT_EQ(portraits[0].stackId, "late");
}

TEST(ReviewDayGridRules, TilesAndTheHeroCardAreSizedByTheirRules) {
  // From 1000 the margins and gaps take 60, which leaves three columns of 313.33. From 100 they
  // would leave 13.33, so the minimum of 80 holds.
  const qreal w = ReviewDayGrid::tileWidth(1000);
  EXPECT_DOUBLE_EQ(w, (1000 - 48 - 12) / 3.0);
  EXPECT_DOUBLE_EQ(ReviewDayGrid::tileWidth(100), 80);
  struct Case {
    std::optional<int> width, height;
    qreal expected;
  };
  // The ratio of width to height is held between 0.52 and 1.92, then the height between 86 and
  // 260. With w at 313.33 the panorama comes to 163.19. The others meet the upper limit: 313.33 /
  // 0.52 is 602.56, and a square would be 313.33 high, so both become 260.
  const Case cases[] = {
      {3000, 1000, std::max(w / 1.92, 86.0)},  // a panorama: the ratio held at 1.92
      {300, 1000, 260},                         // a tall photo: ratio 0.52, then capped at 260
      {std::nullopt, 500, std::min(w, 260.0)},  // unknown size: square
      {0, 0, std::min(w, 260.0)},
      {1000, 2000, std::min(w / 0.52, 260.0)},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ReviewDayGrid::tileHeight(dayStack("x", "", c.width, c.height), w), c.expected)
        << c.width.value_or(-1) << "×" << c.height.value_or(-1);
  }
  // 100 / 1.92 is 52.08, which the lower limit raises to 86.
  EXPECT_DOUBLE_EQ(ReviewDayGrid::tileHeight(dayStack("x", "", 4000, 1000), 100), 86);

  // The hero card has the size rule of the stage's cards and is centred: 800 wide gives 300 by
  // 390, so x is (800 - 300) / 2 = 250 and y is (600 - 390) / 2 = 105.
  EXPECT_EQ(ReviewDayGrid::heroRect({0, 0, 800, 600}), QRectF(250, 105, 300, 390));  // narrow: 300 wide
  EXPECT_EQ(ReviewDayGrid::heroRect({0, 0, 1200, 900}).width(), 380);               // wide: 380
  // Centring on an empty stage would give negative coordinates, so a fixed rectangle is used
  // instead.
  EXPECT_EQ(ReviewDayGrid::heroRect({}), QRectF(300, 220, 300, 390));
  // The radius is 0.045 of the width. For 100 that would be 4.5, so the minimum of 9 holds.
  EXPECT_DOUBLE_EQ(ReviewDayGrid::heroCornerRadius(380), 17.1);
  EXPECT_DOUBLE_EQ(ReviewDayGrid::heroCornerRadius(100), 9);
}

TEST(ReviewDayGridRules, ATileBringsItsPhotoToTheFrontInsertingItAfterTheFrontCardWhenNew) {
  // The deck takes its random numbers from this function; a constant makes the draw repeatable.
  ReviewDeck deck([](int) { return 0; });
  deck.bringToFront(dayStack("only", ""));
  ASSERT_EQ(deck.items().size(), 1u);
  EXPECT_EQ(deck.current()->stackId, "only");

  deck.build(reviewStacks("s", 6, "2024-03"), 6);
  deck.setIndex(1);
  deck.decide(deck.items()[1].stackId, ReviewDecision::remove);
  const QString third = deck.items()[3].stackId;
  // A photo already in the group is not added again: the index moves to it and the size stays six.
  deck.bringToFront(deck.items()[3]);
  EXPECT_EQ(deck.index(), 3);
  EXPECT_EQ(deck.items().size(), 6u);
  EXPECT_EQ(deck.current()->stackId, third);

  // A new photo goes in right behind the front card, from index 3 to 4. The earlier decision and
  // its undo entry survive the insertion.
  deck.bringToFront(dayStack("new", ""));
  EXPECT_EQ(deck.items().size(), 7u);
  EXPECT_EQ(deck.index(), 4);
  EXPECT_EQ(deck.current()->stackId, "new");
  EXPECT_EQ(deck.deleteItems().size(), 1u);
  EXPECT_EQ(deck.undoStack().size(), 1u);
}

TEST_F(ReviewDayGridFixture, ThePageOpensTheDayOnReturnFliesTheCardToItsTileAndATileJoinsTheGroup) {
  showPageOnTheDay(7, 10);
  ASSERT_FALSE(HasFatalFailure());
  const QString front = store.current()->stackId;
  const size_t groupSize = store.items().size();
  // Marks the front card and moves on, then steps back to it, so the grid opens on a card with a
  // mark and something to undo. The stack is copied because current() points at a card of the deck
  // that this call moves.
  store.advanceWithExit(GalleryStack(*store.current()), ReviewDecision::remove, DeckSwipeDirection::up);
  store.goPrevious();
  ASSERT_EQ(store.current()->stackId, front);

  EXPECT_TRUE(view->input()->handleKey(Qt::Key_Return, Qt::NoModifier));
  ReviewDayGridOverlay* grid = view->dayGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->findChild<QLabel*>("review.day.title")->text(), "回到那天");
  EXPECT_EQ(grid->findChild<QLabel*>("review.day.subtitle")->text(), "2024/03/05 · 7 张");
  // Opening again changes nothing; the deck keeps every other key.
  const quint64 id = store.dayContext()->id;
  // The id tells one opening from the next, so an equal id shows that the open grid was not
  // replaced.
  store.openDayGrid(GalleryStack(*store.current()));
  EXPECT_EQ(store.dayContext()->id, id);
  EXPECT_FALSE(view->input()->handleKey(Qt::Key_Right, Qt::NoModifier));

  // Earliest first: the pool's photo 6 (14:00) leads, and item i stands in column i mod 3.
  ASSERT_EQ(grid->tiles().size(), 7u);
  EXPECT_EQ(grid->tiles()[0]->stack().stackId, "d6");
  EXPECT_EQ(grid->tiles()[3]->x(), grid->tiles()[0]->x());
  EXPECT_GT(grid->tiles()[1]->x(), grid->tiles()[0]->x());
  EXPECT_GT(grid->tiles()[2]->x(), grid->tiles()[1]->x());
  ASSERT_NE(grid->selectedTile(), nullptr);
  EXPECT_EQ(grid->selectedTile()->stack().stackId, front);
  EXPECT_TRUE(grid->selectedTile()->isMarkedForDeletion());

  // Locked and hidden behind the hero card at first, which starts on the front card.
  EXPECT_TRUE(grid->isInputLocked());
  EXPECT_FALSE(grid->acceptsInput());
  EXPECT_TRUE(grid->isHeroActive());
  EXPECT_TRUE(grid->selectedTile()->isConcealed());
  EXPECT_EQ(grid->columnBlurRadius(), 6);
  EXPECT_EQ(grid->columnOpacity(), 0);
  const QRectF start = grid->heroRect();
  // The same width rule as the front card's, so the flight begins at that card's size without a
  // jump.
  EXPECT_EQ(start.width(), std::clamp(view->stage()->width() * 0.34, 300.0, 380.0));

  ASSERT_TRUE(runUntil([&] { return grid->isRevealed() && !grid->isHeroActive() && !grid->isInputLocked(); }));
  EXPECT_FALSE(grid->selectedTile()->isConcealed());
  // Compared as whole pixels, as the two rectangles may differ by fractions.
  EXPECT_EQ(grid->heroRect().toRect(), grid->selectedFrame().toRect());
  EXPECT_EQ(grid->columnBlurRadius(), 0);
  EXPECT_EQ(grid->columnOpacity(), 1);
  // A tile casts its shadow just below its lower edge, darker than the bare backdrop beside it.
  const QImage shot = grid->grab().toImage();
  const QRectF frame = grid->selectedFrame();
  // Widget positions are used directly as pixels of the grabbed image, which holds at a device
  // pixel ratio of 1.
  const QPoint below(qRound(frame.center().x()), qRound(frame.bottom()) + 3);
  const QPoint bare(8, below.y());
  EXPECT_LT(qGray(shot.pixel(below)), qGray(shot.pixel(bare)));
  EXPECT_TRUE(grid->undoButton()->isEnabled());

  // A photo of the day not in the group joins it right after the front card.
  const GalleryStack* outside = nullptr;
  for (ReviewDayGridTile* tile : grid->tiles()) {
    const auto& items = store.items();
    if (std::none_of(items.begin(), items.end(), [&](const GalleryStack& s) { return s.stackId == tile->stack().stackId; })) {
      // Later this pointer is tested for null and nothing more. The click closes the grid and the
      // tile may go with it, so the stack must not be read afterwards and the loop ends at once.
      outside = &tile->stack();
      QTest::mouseClick(tile, Qt::LeftButton);
      break;
    }
  }
  ASSERT_NE(outside, nullptr);
  EXPECT_FALSE(store.dayContext());
  EXPECT_EQ(store.items().size(), groupSize + 1);
  // The index now stands on the inserted photo, with the former front card just before it.
  EXPECT_EQ(store.items()[store.index() - 1].stackId, front);
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);
}

TEST_F(ReviewDayGridFixture, EscapeAndTheCloseButtonLeaveTheDeckAsItWasAndAPhotoWithoutADateOpensNothing) {
  showPageOnTheDay(4, 6);
  ASSERT_FALSE(HasFatalFailure());
  const int index = store.index();
  const QString front = store.current()->stackId;

  view->input()->handleKey(Qt::Key_Return, Qt::NoModifier);
  ASSERT_TRUE(store.dayContext());
  // Clicks during the lock do nothing.
  view->dayGrid()->closeButton()->click();
  EXPECT_TRUE(store.dayContext());
  // Escape works even while the lock still holds back clicks.
  EXPECT_TRUE(view->input()->handleKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(store.dayContext());
  EXPECT_EQ(store.index(), index);
  EXPECT_EQ(store.current()->stackId, front);

  view->input()->handleKey(Qt::Key_Return, Qt::NoModifier);
  // dayGrid() is tested first, as there may be no overlay between two openings.
  ASSERT_TRUE(runUntil([&] { return view->dayGrid() && view->dayGrid()->acceptsInput(); }));
  view->dayGrid()->closeButton()->click();
  EXPECT_FALSE(store.dayContext());
  EXPECT_EQ(store.current()->stackId, front);

  // A change of category closes an open grid.
  view->input()->handleKey(Qt::Key_Return, Qt::NoModifier);
  ASSERT_TRUE(store.dayContext());
  store.setCategoryFilter(ReviewCategory::recent);
  EXPECT_FALSE(store.dayContext());

  // Without a capture date there is no day to show: the store sets a notice and leaves the context
  // empty.
  store.openDayGrid(reviewStack("undated", QString()));
  EXPECT_FALSE(store.dayContext());
  EXPECT_EQ(store.notice(), "这张照片没有可用的拍摄日期");
}

// A drive going away closes the open day grid at once when a card of the group was on it,
// before the pool comes back; an unrelated drive leaves the grid open.
TEST_F(ReviewDayGridFixture, ACardOnADriveThatWentAwayClosesTheDayGridAtOnce) {
  showPageOnTheDay(4, 6);
  ASSERT_FALSE(HasFatalFailure());
  view->input()->handleKey(Qt::Key_Return, Qt::NoModifier);
  ASSERT_TRUE(store.dayContext());
  // All files are still on disk, so the grid stays open. The reload that follows is waited out, so
  // that the loading state checked further down belongs to the second call.
  store.handleVolumeUnmount();
  EXPECT_TRUE(store.dayContext()) << "no card of the group went away";
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));

  // Closed before the reload has answered.
  QFile::remove(store.items().back().displayPhoto.filePath);
  store.handleVolumeUnmount();
  EXPECT_FALSE(store.dayContext());
  EXPECT_TRUE(store.pool().isLoadingLocal());
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));
  EXPECT_EQ(store.notice(), "外接硬盘已断开，已自动刷新为本机照片组");
}

// A pinch in on the front card opens its day; a small one does nothing.
TEST_F(ReviewDayGridFixture, APinchInOnTheFrontCardOpensItsDay) {
  showPageOnTheDay(4, 6);
  ASSERT_FALSE(HasFatalFailure());
  ReviewCardStage* stage = view->stage();
  // Lets the cards come to rest first, so that the pinch does not meet a running animation.
  ASSERT_TRUE(runUntil([&] { return !stage->isAnimating(); }));
  const QPointF centre(stage->width() / 2.0, stage->height() / 2.0);
  // Sends a whole gesture, from begin over the zoom steps to the end. Steps multiply, so two of
  // -0.1 give 0.9 * 0.9 = 0.81. sendEvent delivers at once, so the result can be checked without
  // waiting.
  const auto pinch = [&](std::initializer_list<qreal> steps) {
    const auto send = [&](Qt::NativeGestureType type, qreal value) {
      QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                stage->mapToGlobal(centre), value, QPointF());
      QApplication::sendEvent(stage, &event);
    };
    send(Qt::BeginNativeGesture, 0);
    for (qreal step : steps) send(Qt::ZoomNativeGesture, step);
    send(Qt::EndNativeGesture, 0);
  };
  pinch({-0.05});  // to 0.95
  EXPECT_FALSE(store.dayContext());
  pinch({-0.1, -0.1});  // to 0.81
  ASSERT_TRUE(store.dayContext());
  EXPECT_EQ(store.dayContext()->currentStackId, store.current()->stackId);
}
