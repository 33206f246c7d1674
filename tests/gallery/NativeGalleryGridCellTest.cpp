/*
 * Tests for one gallery card: its tooltips, its thumbnail loading, its selected and hovered looks
 * and the fit of its picture. The fixture builds a thumbnail loader, a grid and a card around one
 * manual clock, with a fake service answering the thumbnail requests. Looks are stepped by
 * advancing that clock, while loads need the event loop, so those tests wait with runUntil before
 * they check the card. Scroll activity and settings are shared by the whole process, so a test
 * that changes them waits for the scroll to end or removes the key again.
 */
#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/GalleryScrollActivity.h"

#include "core/ServiceHttp.h"
#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "SteppedAnimationTime.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Derives the file name from the id, so "a" gives "a.jpg". Passing std::nullopt makes a stack that
// has a RAW file but no details about it, which the tooltips word differently.
GalleryStack rawStack(const QString& id, std::optional<GalleryRawInfo> info) {
  GalleryStack stack{.stackId = id, .hasRaw = true, .rawInfo = std::move(info)};
  stack.displayPhoto.fileName = id + ".jpg";
  stack.source = "相机";
  stack.category = "风景";
  return stack;
}

class NativeGalleryGridCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader = std::make_unique<ThumbnailLoader>(dir.filePath("thumbs"), clock, PhotoLibraryImageProvider::system());
    grid = std::make_unique<GalleryCollectionView>(*loader, clock);
    card = std::make_unique<GalleryCollectionItem>(*grid, *loader, clock);
  }
  // The same path gives the same URL, so a test can ask the loader's cache for exactly the picture
  // it configured a card with.
  QUrl thumb(const QString& path) const {
    return ServiceHttp::endpoint(service.baseUrl(), QStringLiteral("api/thumbnail"), {{"path", path}, {"size", "480"}});
  }
  // One solid colour lets a single pixel tell which picture a card shows. The 60 × 40 size also
  // matters: the image spring test computes its edges from that 3:2 shape.
  static FakeService::Reply image(QColor colour, std::chrono::milliseconds delay) {
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return {200, bytes, delay, "image/png"};
  }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }

  // Members are destroyed in reverse order, so the card goes before the grid and the loader it was
  // built with, and the clock, service and directory outlive all three. Keep new members in that
  // order.
  QTemporaryDir dir;
  FakeService service;
  ManualClock clock;
  std::unique_ptr<ThumbnailLoader> loader;
  std::unique_ptr<GalleryCollectionView> grid;
  std::unique_ptr<GalleryCollectionItem> card;
};

TEST(GalleryImageRectTest, FillCoversTheCardWholeFitsInsideAndTheSpringMovesBetween) {
  const QRectF card(0, 0, 100, 100);
  const struct {
    QSizeF image;
    qreal fill;
    QRectF expected;
  } rows[] = {
      {{200, 100}, 1, {-50, 0, 200, 100}},  {{200, 100}, 0, {0, 25, 100, 50}}, {{200, 100}, 0.5, {-25, 12.5, 150, 75}},
      {{100, 200}, 0, {25, 0, 50, 100}},    {{100, 200}, 1, {0, -50, 100, 200}}, {{40, 40}, 0.3, card},
      {{}, 0.5, card},
  };
  for (const auto& row : rows)
    EXPECT_EQ(GalleryCollectionItem::imageRect(row.image, card, row.fill), row.expected)
        << row.image.width() << " at " << row.fill;
}

// hasRaw and rawInfo are varied separately because they drive different texts. The badge and tab
// texts follow rawInfo alone, while the card text adds its RAW line only when both are there. A
// size of 24.26 is shown as 24.3; a missing name becomes 原片, and a missing size leaves the space
// before it.
TEST_F(NativeGalleryGridCellTest, Tooltips) {
  struct Row {
    const char* name;
    GalleryStack stack;
    QString badge, tab, card;
  };
  // Source and category stay empty here, and the card text still keeps the separator between them.
  GalleryStack plain{.stackId = "p"};
  plain.displayPhoto.fileName = "p.jpg";
  GalleryStack infoWithoutRaw = rawStack("n", GalleryRawInfo{.fileName = "n.ARW", .fileSizeMb = 24.26});
  infoWithoutRaw.hasRaw = false;
  const std::vector<Row> rows = {
      {"no RAW, no source", plain, "包含 JPG 与 RAW", "包含 RAW / 原片", "p.jpg\n · "},
      {"RAW without details", rawStack("a", std::nullopt), "包含 JPG 与 RAW", "包含 RAW / 原片", "a.jpg\n相机 · 风景"},
      {"RAW with details", rawStack("b", GalleryRawInfo{.fileName = "b.ARW", .fileSizeMb = 24.26}),
       "JPG + RAW：b.ARW 24.3 MB\n点击查看 RAW 原片", "b.ARW 24.3 MB\n点击查看 RAW 原片",
       "b.jpg\n相机 · 风景\nRAW：b.ARW 24.3 MB"},
      {"RAW without size or name", rawStack("c", GalleryRawInfo{}), "JPG + RAW：原片 \n点击查看 RAW 原片",
       "原片 \n点击查看 RAW 原片", "c.jpg\n相机 · 风景\nRAW：原片 "},
      {"details but no RAW", infoWithoutRaw, "JPG + RAW：n.ARW 24.3 MB\n点击查看 RAW 原片",
       "n.ARW 24.3 MB\n点击查看 RAW 原片", "n.jpg\n相机 · 风景"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    card->configure(row.stack, QUrl(), {});
    EXPECT_EQ(card->badgeToolTip(), row.badge);
    EXPECT_EQ(card->tabToolTip(), row.tab);
    EXPECT_EQ(card->cardToolTip(), row.card);
    const QSizeF size(132, 132);
    EXPECT_EQ(card->badgeRect(size).isEmpty(), !row.stack.hasRaw) << "badge and tab only with RAW";
    // The centre of a 132 point card lies outside both the badge and the tab, so the text of the
    // card itself is expected there.
    EXPECT_EQ(card->toolTipAt(QPointF(66, 66), size), row.card);
    // Without RAW the badge rectangle is empty, so there is no badge to point at.
    if (row.stack.hasRaw) {
      EXPECT_EQ(card->toolTipAt(card->badgeRect(size).center(), size), row.badge);
    }
  }
}

TEST_F(NativeGalleryGridCellTest, LateThumbnailOfAnEarlierStackNeverShows) {
  // Each picture answered by its path: the first one late.
  service.onQuery("GET", "api/thumbnail", {{"path", "/x/first.jpg"}}, image(Qt::red, 400ms));
  service.onQuery("GET", "api/thumbnail", {{"path", "/x/second.jpg"}}, image(Qt::blue, 0ms));
  // Answers the paths not scripted above, which makes the load of the third stack fail.
  service.on("GET", "api/thumbnail", {500, "no"});
  card->configure(GalleryStack{.stackId = "first"}, thumb("/x/first.jpg"), {});
  // The first request must be under way before the card is given another stack; otherwise no late
  // answer would be there to ignore.
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/thumbnail") == 1; }));
  card->configure(GalleryStack{.stackId = "second"}, thumb("/x/second.jpg"), {});
  EXPECT_TRUE(card->showsPlaceholder());
  ASSERT_TRUE(runUntil([&] { return !card->showsPlaceholder(); }));
  EXPECT_EQ(card->image().pixelColor(0, 0), QColor(Qt::blue));
  // The first picture reaching the cache proves that its late answer was handled. Only after that
  // does a card that is still blue show that the answer was ignored.
  ASSERT_TRUE(runUntil([&] { return !loader->cachedImage(thumb("/x/first.jpg")).isNull(); }));
  EXPECT_EQ(card->image().pixelColor(0, 0), QColor(Qt::blue)) << "the first stack's image arrived late";

  // Cached images show at once, without a load.
  card->configure(GalleryStack{.stackId = "first"}, thumb("/x/first.jpg"), {});
  EXPECT_EQ(card->image().pixelColor(0, 0), QColor(Qt::red));

  card->configure(GalleryStack{.stackId = "third"}, thumb("/x/third.jpg"), {});
  // The third request is the one for this stack: the first and second made one each, and showing
  // the first again from the cache made none.
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/thumbnail") == 3; }));
  // Lets the failed answer be handled; before that the placeholder would show anyway.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_TRUE(card->showsPlaceholder()) << "a failed load leaves the placeholder";
}

// startWaitingLoad returns true while the card's load is still held back. It returns false once
// nothing is waiting, either because the load has started or because the card was reused.
TEST_F(NativeGalleryGridCellTest, CardsPassedByAFastScrollStartNoLoad) {
  service.on("GET", "api/thumbnail", image(Qt::green, 0ms));
  // Must come before configure, so that the card finds the grid scrolling and holds its load back.
  GalleryScrollActivity::markScrolling();
  card->configure(GalleryStack{.stackId = "passed"}, thumb("/x/passed.jpg"), {});
  EXPECT_TRUE(card->startWaitingLoad(false));
  card->prepareForReuse();  // scrolled out of view before it asked
  EXPECT_FALSE(card->startWaitingLoad(true));

  card->configure(GalleryStack{.stackId = "stays"}, thumb("/x/stays.jpg"), {});
  // Shorter than kLoadDelay, so the load is still held back; the next advance takes the card past
  // the delay.
  advance(50ms);
  EXPECT_TRUE(card->startWaitingLoad(false));
  advance(GalleryCollectionItem::kLoadDelay);
  EXPECT_FALSE(card->startWaitingLoad(false)) << "shown long enough: it loads while the grid still scrolls";
  ASSERT_TRUE(runUntil([&] { return !card->showsPlaceholder(); }));
  // One request in all, and its first query item, the path, names the card that stayed. The card
  // that was passed by never asked.
  EXPECT_EQ(service.count("GET", "api/thumbnail"), 1);
  EXPECT_EQ(service.requests("GET", "api/thumbnail").front().query.front().second, "/x/stays.jpg");
  // Scroll activity is static, so it would otherwise carry over into the next test and hold back
  // its loads and hovers.
  ASSERT_TRUE(runUntil([] { return !GalleryScrollActivity::isScrolling(); }));
}

TEST_F(NativeGalleryGridCellTest, SelectionAndHoverLooks) {
  const bool dark = Appearance::shared().isDark();
  card->configure(rawStack("r", std::nullopt), QUrl(), {});
  EXPECT_EQ(card->scale(), 1);
  EXPECT_EQ(card->shadow().z, 0);

  card->setSelected(true);  // animated: 0.18 s for the look, the spring for the scale
  EXPECT_LT(card->border().width, 2.2);
  // Half of the 0.18 s, so the border must be strictly between its resting 0.5 and its selected
  // 2.2.
  advance(90ms);
  EXPECT_GT(card->border().width, 0.5);
  EXPECT_LT(card->border().width, 2.2);
  advance(1000ms);
  EXPECT_FALSE(card->isAnimating());
  EXPECT_EQ(card->border().width, 2.2);
  EXPECT_EQ(card->border().color, DS::Color::accent.resolve(dark));
  EXPECT_DOUBLE_EQ(card->shadow().opacity, 0.34);
  EXPECT_EQ(card->shadow().z, 2);
  EXPECT_DOUBLE_EQ(card->scale(), GalleryCollectionItem::kSelectedScale);

  // The second argument turns the animation off: the resting values are there without advancing
  // the clock.
  card->setSelected(false, false);
  EXPECT_EQ(card->border().width, 0.5);
  EXPECT_EQ(card->scale(), 1);

  // Hovering a RAW card: the tab slides to the corner and the badge fades; leaving brings the
  // tab back at 0.96.
  card->hoverChanged(true);
  EXPECT_EQ(card->shadow().z, 1);
  EXPECT_DOUBLE_EQ(card->shadow().opacity, 0.14);
  advance(600ms);
  EXPECT_TRUE(card->rawHovered());
  EXPECT_EQ(card->tabRaise(), 1);
  EXPECT_EQ(card->badgeAlpha(), 0);
  EXPECT_EQ(card->tabAlpha(), 1);
  EXPECT_DOUBLE_EQ(card->scale(), GalleryCollectionItem::kHoveredScale);
  // Raised, the tab sits 7 points from the top and right edges, at x = 132 - 7 - 52 = 73. At rest
  // it is centred 7 points above the bottom, at x = (132 - 52) / 2 = 40 and y = 107.
  EXPECT_EQ(card->tabRect(QSizeF(132, 132)), QRectF(132 - 7 - 52, 7, 52, 18));
  card->hoverChanged(false);
  advance(300ms);
  EXPECT_EQ(card->tabRaise(), 0);
  EXPECT_EQ(card->badgeAlpha(), 1);
  EXPECT_EQ(card->tabAlpha(), GalleryCollectionItem::kRestingTabAlpha);
  EXPECT_EQ(card->tabRect(QSizeF(132, 132)), QRectF(40, 132 - 7 - 18, 52, 18));

  // While the grid scrolls entering changes nothing, leaving still does.
  card->hoverChanged(true);
  GalleryScrollActivity::markScrolling();
  card->hoverChanged(false);
  EXPECT_FALSE(card->cardHovered());
  EXPECT_FALSE(card->rawHovered());
  card->hoverChanged(true);
  EXPECT_FALSE(card->cardHovered());
  EXPECT_FALSE(card->rawHovered());
  // Entering is ignored during a scroll, so the hover below would not take hold and the reuse
  // check would prove nothing about it.
  ASSERT_TRUE(runUntil([] { return !GalleryScrollActivity::isScrolling(); }));

  // A reused card starts plain.
  card->hoverChanged(true);
  card->setSelected(true);
  // The clock has not moved since the hover and the selection, so their animations are still at
  // the start. Reuse has to drop them and set the resting values at once.
  card->prepareForReuse();
  EXPECT_FALSE(card->isSelected());
  EXPECT_FALSE(card->cardHovered());
  EXPECT_FALSE(card->hasRaw());
  EXPECT_EQ(card->scale(), 1);
  EXPECT_EQ(card->tabRaise(), 0);
  EXPECT_EQ(card->shadow().opacity, 0);
  EXPECT_TRUE(card->cardToolTip().isEmpty());
  EXPECT_FALSE(card->currentStackID());
}

TEST_F(NativeGalleryGridCellTest, TheImageSpringsBetweenFillingTheCardAndShowingItWhole) {
  // With reduced motion set the grid jumps to its end value, as checked further down, and there
  // would be no movement to measure.
  Settings::shared().remove(Appearance::kReduceMotionKey);
  SteppedAnimationTime time;
  service.on("GET", "api/thumbnail", image(Qt::red, 0ms));  // 60 × 40
  // A hidden grid also changes at once, so it has to be shown for the spring to run.
  grid->show();
  card->configure(GalleryStack{.stackId = "wide"}, thumb("/x/wide.jpg"), {});
  ASSERT_TRUE(runUntil([&] { return !card->showsPlaceholder(); }));
  const QRectF frame(0, 0, 100, 100);
  // Paints the card on white and samples the middle column at the given height. The thresholds
  // leave room for blending, while plain white fails on its green.
  auto redAt = [&](qreal y) {
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    card->paint(p, frame);
    p.end();
    const QColor c = canvas.pixelColor(50, int(y));
    return c.red() > 200 && c.green() < 80;
  };
  // Height 8 tells the two modes apart: a 60 × 40 picture shown whole in the 100 square is 66.7
  // high and starts only at 16.7.
  EXPECT_TRUE(redAt(8)) << "filling: the picture covers the card";

  grid->setAspectFill(false);
  EXPECT_FALSE(grid->aspectFill());
  EXPECT_EQ(grid->aspectFillProgress(), 1) << "no jump";
  time.step(40ms);
  const qreal progress = grid->aspectFillProgress();
  EXPECT_TRUE(grid->isAspectFillAnimating());
  ASSERT_GT(progress, 0);
  ASSERT_LT(progress, 1);
  // The painted edge has to agree with imageRect at the same progress. Sampling 1.5 points to
  // either side keeps clear of a blended edge row.
  const QRectF moving = GalleryCollectionItem::imageRect(QSizeF(60, 40), frame, progress);
  EXPECT_GT(moving.top(), 5);  // between the filled top (0) and the whole picture's (16.7)
  EXPECT_LT(moving.top(), 100 / 6.0);
  EXPECT_TRUE(redAt(moving.top() + 1.5));
  EXPECT_FALSE(redAt(moving.top() - 1.5));
  time.run(1);
  EXPECT_FALSE(grid->isAspectFillAnimating());
  EXPECT_EQ(grid->aspectFillProgress(), 0);
  // 15 and 18 lie on either side of the whole picture's top edge at 16.7.
  EXPECT_FALSE(redAt(15));
  EXPECT_TRUE(redAt(18));

  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  grid->setAspectFill(true);
  EXPECT_EQ(grid->aspectFillProgress(), 1);
  // Removed before the next case, so that hiding the grid is the only reason left for the jump,
  // and so that later tests do not inherit the setting.
  Settings::shared().remove(Appearance::kReduceMotionKey);
  grid->hide();  // nothing to watch: at once as well
  grid->setAspectFill(false);
  EXPECT_EQ(grid->aspectFillProgress(), 0);
  EXPECT_FALSE(grid->isAspectFillAnimating());
}

}  // namespace
