/*
 * Tests how a pool becomes a group and how decisions on it are kept, without a store or a window.
 * A deck is built from made-up stacks, then decided, undone, reshuffled or switched to another
 * month; a refused month leaves its cards as they were. Categories, dates and the star list are
 * static functions tested apart from the deck. The date rules are given a fixed today, 30 June
 * 2024, so the system clock plays no part. Groups are drawn at random, so their ids are mostly
 * compared as sets.
 */
#include "review/ReviewCategory.h"
#include "review/ReviewDate.h"
#include "review/ReviewDeck.h"
#include "review/ReviewLocalStarStore.h"

#include "ReviewFixtures.h"

#include <gtest/gtest.h>

namespace {
std::vector<GalleryStack> concat(std::vector<GalleryStack> a, const std::vector<GalleryStack>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Drops the order, which the draw changes. Duplicates vanish too, so sizes are checked separately
// where they matter.
QSet<QString> ids(const std::vector<GalleryStack>& stacks) {
  QSet<QString> out;
  for (const auto& s : stacks) out.insert(s.stackId);
  return out;
}
}  // namespace

TEST(ReviewDeckTest, AGroupIsOneQualifyingMonthElseTheWholePool) {
  ReviewDeck deck;
  // Neither month has enough photos with 3 and 2, so the group takes all five from the whole pool.
  const auto small = concat(reviewStacks("a", 3, "2024-03"), reviewStacks("b", 2, "2024-04"));
  deck.build(small, 20);
  EXPECT_EQ(deck.groupKey(), "全部照片");
  EXPECT_EQ(ids(deck.items()), ids(small));

  deck.build(reviewStacks("u", 6, ""), 20);
  EXPECT_EQ(deck.groupTitle(), "全部照片");

  // One month of the two is large enough, so the choice is certain in spite of the random draw.
  const auto pool = concat(reviewStacks("m", 7, "2024-03"), reviewStacks("x", 3, "2024-05"));
  deck.build(pool, 20);
  EXPECT_EQ(deck.groupKey(), "2024-03");
  EXPECT_EQ(deck.groupTitle(), "2024 年 3 月");
  EXPECT_EQ(deck.items().size(), 7u);
  deck.build(reviewStacks("big", 40, "2024-03"), 20);
  EXPECT_EQ(deck.items().size(), 20u);
  EXPECT_EQ(deck.index(), 0);

  // An empty pool must also clear the group built before it, or current() would still show an old
  // card.
  deck.build({}, 20);
  EXPECT_TRUE(deck.items().empty());
  EXPECT_EQ(deck.groupKey(), "");
  EXPECT_EQ(deck.current(), nullptr);
}

TEST(ReviewDeckTest, MonthLabelsAndOptions) {
  // A label is made from a full year and month; other keys come back unchanged, among them the
  // title of the whole pool.
  for (auto [key, label] : {std::pair{"2024-03", "2024 年 3 月"}, {"2024-3-1", "2024-3-1"}, {"2024-", "2024-"},
                            {"全部照片", "全部照片"}}) {
    EXPECT_EQ(ReviewDeck::monthLabel(QString::fromUtf8(key)), QString::fromUtf8(label));
  }
  const auto pool =
      concat(concat(reviewStacks("a", 4, "2023-12"), reviewStacks("b", 5, "2024-05")), reviewStacks("c", 3, "2024-06"));
  // Newest month first, and none with fewer than four photos: December with 4 is listed, June with
  // 3 is not.
  const auto options = ReviewDeck::monthOptions(pool);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], (ReviewMonthOption{"2024-05", "2024 年 5 月", 5}));
  EXPECT_EQ(options[1].key, "2023-12");

  ReviewDeck deck;
  deck.build(pool, 20);
  const auto before = deck.items();
  // A month that is too small is refused before anything changes, so even the order of the cards
  // is the same.
  EXPECT_FALSE(deck.loadMonth("2024-06", pool, 20));
  EXPECT_EQ(deck.items(), before);
  EXPECT_TRUE(deck.loadMonth("2024-05", pool, 20));
  EXPECT_EQ(ids(deck.items()), ids(reviewStacks("b", 5, "2024-05")));
}

TEST(ReviewDeckTest, ReshuffleKeepsTheCardsWhenTheMonthShrankAndClearsDecisions) {
  ReviewDeck deck;
  const auto month = reviewStacks("a", 5, "2024-03");
  deck.build(month, 20);
  deck.decide("a1", ReviewDecision::remove);
  const std::vector<GalleryStack> shrunk(month.begin(), month.begin() + 3);
  // Three photos are too few for a new draw, so the five old cards stay, but the decisions and the
  // undo list are cleared all the same.
  deck.reshuffle(shrunk, 20, false);
  EXPECT_EQ(ids(deck.items()), ids(month));
  EXPECT_TRUE(deck.decisions().isEmpty());
  EXPECT_TRUE(deck.undoStack().empty());
  // "Recent" draws from the whole pool.
  const auto pool = concat(month, reviewStacks("b", 5, "2024-04"));
  deck.reshuffle(pool, 20, true);
  EXPECT_EQ(deck.items().size(), 10u);
}

TEST(ReviewDeckTest, UndoRestoresTheNewest24DecisionsAndKeptPathsListRawTwins) {
  ReviewDeck deck;
  deck.build(reviewStacks("a", 30, "2024-03"), 30);
  // One decision more than the undo list holds. The 25th pushes out the first, which then stays
  // decided: 24 undos succeed, the next fails, and 30 - 1 = 29 cards are kept.
  for (int i = 0; i < 25; ++i) {
    deck.setIndex(i);
    deck.decide(deck.current()->stackId, ReviewDecision::remove);
  }
  EXPECT_EQ(deck.undoStack().size(), 24u);
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(deck.undo());
  EXPECT_FALSE(deck.undo());
  EXPECT_EQ(deck.decisions().size(), 1);  // the oldest decision outlived the undo list
  EXPECT_EQ(deck.keepCount(), 29);

  // A second decision on one card undoes back to the first, not to undecided.
  deck.build(reviewStacks("b", 4, "2024-03"), 20);
  const QString id = deck.items()[2].stackId;
  deck.decide(id, ReviewDecision::keep);
  deck.decide(id, ReviewDecision::remove);
  // The position comes from the card itself, not from the index, which this part never moves to 2.
  EXPECT_EQ(deck.undo()->position, std::optional<int>(2));
  EXPECT_EQ(deck.decision(id), std::optional(ReviewDecision::keep));

  std::vector<GalleryStack> withRaw = reviewStacks("r", 4, "2024-03");
  withRaw[0].rawInfo = GalleryRawInfo{};
  withRaw[0].rawInfo->filePath = QStringLiteral("/lib/r0.CR3");
  // A RAW entry without a path adds nothing to the list. Three kept display files and one RAW file
  // make the four paths.
  withRaw[1].rawInfo = GalleryRawInfo{};
  withRaw[1].rawInfo->filePath = QString();
  deck.build(withRaw, 20);
  deck.decide("r2", ReviewDecision::remove);
  QStringList kept = deck.keptStackFilePaths();
  EXPECT_EQ(kept.size(), 4);
  // The deck is shuffled, so the place is looked up. The RAW file has to follow its display file
  // directly.
  const qsizetype at = kept.indexOf("/lib/r0.jpg");
  ASSERT_GE(at, 0);
  EXPECT_EQ(kept.value(at + 1), "/lib/r0.CR3");
  EXPECT_FALSE(kept.contains("/lib/r2.jpg"));
  EXPECT_EQ(deck.deleteItems().size(), 1u);
}

TEST(ReviewDeckTest, CategoryRules) {
  const QDate today(2024, 6, 30);
  auto named = [](const QString& name) {
    GalleryStack s = reviewStack("x");
    s.displayPhoto.fileName = name;
    s.displayPhoto.filePath = "/lib/" + name;
    return s;
  };
  GalleryStack doc = named("IMG_1234.PNG");
  doc.category = QStringLiteral("文档与截屏");
  GalleryStack shot = named("whatever.jpg");
  shot.source = QStringLiteral("截图");
  using C = ReviewCategory;
  EXPECT_TRUE(ReviewCategories::matches(C::screenshots, doc, today));
  EXPECT_TRUE(ReviewCategories::matches(C::screenshots, named("Screen Shot 2020.png"), today));
  EXPECT_TRUE(ReviewCategories::matches(C::screenshots, shot, today));
  // Names are matched in part and without regard to case: "olive" contains "live".
  EXPECT_TRUE(ReviewCategories::matches(C::live, named("olive.jpg"), today));
  EXPECT_TRUE(ReviewCategories::matches(C::live, named("a.LIVP"), today));
  EXPECT_TRUE(ReviewCategories::matches(C::animated, named("a.GIF"), today));
  EXPECT_TRUE(ReviewCategories::matches(C::selfies, named("自拍 1.jpg"), today));
  auto sized = [](qint64 w, qint64 h) {
    GalleryStack s = reviewStack("p");
    s.displayPhoto.width = w;
    s.displayPhoto.height = h;
    return s;
  };
  // The limit on the ratio of the longer side to the shorter lies between 4000 / 1870 = 2.139 and
  // 4000 / 1860 = 2.151, whichever way the photo is turned.
  EXPECT_TRUE(ReviewCategories::matches(C::panorama, sized(4000, 1860), today));
  EXPECT_FALSE(ReviewCategories::matches(C::panorama, sized(4000, 1870), today));
  EXPECT_TRUE(ReviewCategories::matches(C::panorama, sized(1860, 4000), today));
  // A side of 0 means no usable size, so there is no ratio to judge. The flag below counts even
  // then.
  EXPECT_FALSE(ReviewCategories::matches(C::panorama, sized(0, 4000), today));
  GalleryStack flagged = sized(0, 0);
  flagged.displayPhoto.isPanoramic = 1;
  EXPECT_TRUE(ReviewCategories::matches(C::panorama, flagged, today));

  auto taken = [](const QString& time) {
    GalleryStack s = reviewStack("t");
    s.displayPhoto.captureTime = time;
    return s;
  };
  EXPECT_TRUE(ReviewCategories::matches(C::recent, taken("2024:06:30 08:00:00"), today));
  // 31 May is 30 days before today and still recent; 30 May is 31 days back and is not. Unreadable
  // and future times are left out as well.
  EXPECT_TRUE(ReviewCategories::matches(C::recent, taken("2024:05:31 08:00:00"), today));
  EXPECT_FALSE(ReviewCategories::matches(C::recent, taken("2024:05:30 08:00:00"), today));
  EXPECT_FALSE(ReviewCategories::matches(C::recent, taken("未知"), today));
  EXPECT_FALSE(ReviewCategories::matches(C::recent, taken("2024:07:01 08:00:00"), today));
}

TEST(ReviewDeckTest, CaptureDatesAndRelativeWords) {
  const QDate today(2024, 6, 30);
  // Without a month argument the capture month is removed altogether, not left as an empty string.
  auto taken = [](std::optional<QString> time, std::optional<QString> month = std::nullopt) {
    GalleryStack s = reviewStack("t", month.value_or(QString()));
    s.displayPhoto.captureTime = time;
    if (!month) s.displayPhoto.captureMonth.reset();
    return s;
  };
  EXPECT_EQ(ReviewDate::dayKey(taken("2024:05:17 10:22:33")), std::optional<QString>("2024-05-17"));
  EXPECT_EQ(ReviewDate::dayTitle(taken("2024-05-17 10:22:33")), std::optional<QString>("2024/05/17"));
  // A month alone does not give a date, as the day would have to be invented.
  EXPECT_EQ(ReviewDate::captureDate(taken(std::nullopt, "2024-05")), std::nullopt);
  // Whole days are counted, not hours, so one second before midnight is already yesterday. From
  // 365 days on, the count is divided by 365: 1 July 2022 is 730 days back and reads as two years,
  // one day before the calendar would say so.
  struct Case {
    QString time;
    const char* text;
  } cases[] = {{"2024:06:30 09:00:00", "今天"},  {"2024:06:29 23:59:59", "昨天"},  {"2023:07:02 00:00:00", "364 天前"},
               {"2023:07:01 00:00:00", "1 年前"}, {"2022:07:01 00:00:00", "2 年前"}, {"2024:07:01 00:00:00", "未来"}};
  for (const Case& c : cases) EXPECT_EQ(ReviewDate::relativeText(taken(c.time), today), QString::fromUtf8(c.text)) << c.text;
  EXPECT_EQ(ReviewDate::relativeText(taken(std::nullopt), today), "时间未知");
}

// Saving replaces the whole list, so an empty set clears it. The test expects empty storage at the
// start and leaves it empty.
TEST(ReviewDeckTest, StarsPersistAsAList) {
  EXPECT_TRUE(ReviewLocalStarStore::load().isEmpty());
  ReviewLocalStarStore::save({"/lib/a.jpg", "/lib/b.jpg"});
  EXPECT_EQ(ReviewLocalStarStore::load(), (QSet<QString>{"/lib/a.jpg", "/lib/b.jpg"}));
  ReviewLocalStarStore::save({});
  EXPECT_TRUE(ReviewLocalStarStore::load().isEmpty());
}
