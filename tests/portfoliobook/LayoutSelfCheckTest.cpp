/*
 * Checks the defects that runSelfCheck writes into pages, then the order of pages and the reasons
 * for refusing a book. The first tests build pages by hand, with coordinates just inside and just
 * outside a limit; the later ones lay out whole books through makePages, whose pages come back
 * with their defects filled in. Findings on one page are stored on that page, while missing or
 * repeated works are stored on the first page. Defects are compared as text, so their wording and
 * order are part of what is tested.
 */
#include "BookFixtures.h"

#include "portfoliobook/BookPages.h"
#include "portfoliobook/LayoutSelfCheck.h"
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <gtest/gtest.h>

using namespace PortfolioLayout;
using BookFixtures::book;

namespace {

// The string and the type are fixed, so the cases that use this differ in their box alone.
PageElement text(MMRect r) {
  return makeLine(r, QStringLiteral("No. 01"), FontFamily::latin, 400, 8, 0, QStringLiteral("#000000"), Align::left, 1.3);
}

// One page of the given kind holding the elements, checked against a 210 × 260 / 3 mm book of
// one work whose photo is /photos/IMG_0000.jpg.
QStringList check(PageKind kind, std::vector<PageElement> elements,
                  LayoutDirection direction = LayoutDirection::whitespace) {
  PortfolioBookSpec spec = book(1, direction);
  // The cover takes the findings on the book as a whole. The function returns the second page's
  // list, so those cannot mix with the rule being tested.
  std::vector<PortfolioPage> pages(2);
  pages[0].kind = PageKind::cover;
  pages[1].index = 6;
  pages[1].kind = kind;
  pages[1].elements = std::move(elements);
  // The page number and the work's photo keep the rules on numbering and placement quiet; without
  // them the checks for an empty list would see extra defects. The number's box is kept well away
  // from the photo.
  pages[1].elements.push_back(PageElement::pageNumber({100, 200, 20, 6}, 6, QStringLiteral("folio")));
  pages[1].elements.push_back(PageElement::image({30, 30, 10, 10}, spec.works[0].path, std::nullopt));
  runSelfCheck(pages, spec, PortfolioTheme::theme(direction));
  return pages[1].defects;
}

}  // namespace

TEST(LayoutSelfCheck, SheetAndMarksBand) {
  // The sheet is 226 mm wide and an element may pass its edge by 1 mm: 226.9 is accepted and 227.1
  // is reported.
  const PageElement nearly = PageElement::rule({10, 100}, {226.9, 100}, 0.25, QStringLiteral("#000000"));
  EXPECT_TRUE(check(PageKind::plate, {nearly}).isEmpty());
  const PageElement past = PageElement::rule({10, 100}, {227.1, 100}, 0.25, QStringLiteral("#000000"));
  // The message carries only the first 60 characters of the element's description, so the test
  // cuts its own the same way.
  EXPECT_EQ(check(PageKind::plate, {past}),
            QStringList{QStringLiteral("元素超出 MediaBox：") + past.describe().left(60)});
  EXPECT_EQ(past.describe().left(60), QStringLiteral("rule(from: MMPoint(x: 10.0, y: 100.0), to: MMPoint(x: 227.1,"));

  const PageElement bleed = PageElement::image({5, 5, 216, 266}, QStringLiteral("/x.jpg"), std::nullopt);
  EXPECT_TRUE(check(PageKind::cover, {bleed}, LayoutDirection::cinematic).isEmpty());
  // The picture may fill the bleed box, which starts at 5. This one starts at 3.5, which is 1.5 mm
  // out into the band for the marks, though still on the sheet.
  const PageElement band = PageElement::image({3.5, 5, 217.5, 266}, QStringLiteral("/x.jpg"), std::nullopt);
  EXPECT_EQ(check(PageKind::cover, {band}, LayoutDirection::cinematic),
            QStringList{QStringLiteral("图片进入标记区：MMRect(x: 3.5, y: 5.0, width: 217.5, height: 266.0)")});
}

TEST(LayoutSelfCheck, TextOverPhotoAndFrameSafeBox) {
  // The helper's photo is (30, 30, 10, 10).
  EXPECT_TRUE(check(PageKind::plate, {text({40, 30, 20, 6})}).isEmpty()) << "an edge shared";
  EXPECT_TRUE(check(PageKind::plate, {text({39.5, 39.5, 20, 6})}).isEmpty()) << "0.5 mm overlap";
  // The photo ends at 40 both ways, so this box covers it by 0.6 mm, just over the 0.5 mm allowed.
  // The same box raises nothing in the frame direction, where text may lie on the photo.
  EXPECT_EQ(check(PageKind::plate, {text({39.4, 39.4, 20, 6})}),
            QStringList{QStringLiteral("文本与图片重叠：MMRect(x: 39.4, y: 39.4, width: 20.0, height: 6.0) × "
                                       "MMRect(x: 30.0, y: 30.0, width: 10.0, height: 10.0)")});
  EXPECT_TRUE(check(PageKind::plate, {text({39.4, 39.4, 20, 6})}, LayoutDirection::cinematic).isEmpty());

  // Frame plates keep text in the safe box 16 mm inside the trim (8 + 16 = 24 … 194 × 244).
  const MMRect nearEdge{9.5, 100, 60, 6};
  EXPECT_EQ(check(PageKind::plate, {text(nearEdge)}, LayoutDirection::cinematic),
            QStringList{QStringLiteral("帧页文本超出安全边距：MMRect(x: 9.5, y: 100.0, width: 60.0, height: 6.0)")});
  // The safe box holds for frame plates; the same text on a cover raises nothing.
  EXPECT_TRUE(check(PageKind::cover, {text(nearEdge)}, LayoutDirection::cinematic).isEmpty());
}

TEST(LayoutSelfCheck, PlacementsCaptionFieldsAndPageNumbers) {
  PortfolioBookSpec spec = book(3, LayoutDirection::whitespace);
  spec.works[1].captureISO.reset();
  spec.works[2].captureISO = QStringLiteral("2024-08-03T07:41");  // 16 characters: a date, no time
  std::vector<PortfolioPage> pages(5);
  pages[0].kind = PageKind::cover;
  // The cover's picture does not count as a placement, so the first work is still reported as
  // missing from the plates.
  pages[0].elements.push_back(PageElement::image({30, 30, 10, 10}, spec.works[0].path, std::nullopt));
  pages[1].index = 3;
  pages[1].kind = PageKind::halftitle;
  pages[2].index = 6;
  pages[2].kind = PageKind::plate;
  pages[2].elements.push_back(PageElement::image({30, 30, 10, 10}, spec.works[1].path, std::nullopt));
  pages[3].index = 7;
  pages[3].kind = PageKind::diptych;
  // The second work is on the plate and again here, which gives one report of two placements on
  // the first page. Its missing time and date are reported on both pages that show it.
  pages[3].elements.push_back(PageElement::image({30, 30, 10, 10}, spec.works[1].path, std::nullopt));
  pages[3].elements.push_back(PageElement::image({30, 30, 10, 10}, spec.works[2].path, std::nullopt));
  // A picture whose path belongs to no work is passed over without a defect.
  pages[3].elements.push_back(PageElement::image({30, 30, 10, 10}, QStringLiteral("/elsewhere.jpg"), std::nullopt));
  pages[4].index = 8;
  pages[4].kind = PageKind::backcover;
  // Numbers go on the plate and the diptych only. The half-title is then reported by its page
  // index, 3, and not by its place in the vector, while the cover and the back cover need no
  // number.
  for (int i = 2; i < 4; ++i) pages[i].elements.push_back(PageElement::pageNumber({}, pages[i].index, {}));
  runSelfCheck(pages, spec, PortfolioTheme::theme(spec.direction));

  const QString id0 = spec.works[0].id;
  const QString id1 = spec.works[1].id;
  const QString id2 = spec.works[2].id;
  EXPECT_EQ(pages[0].defects, (QStringList{QStringLiteral("缺片：作品 ") + id0 + QStringLiteral(" 未上图版"),
                                           QStringLiteral("重复上版：作品 ") + id1 + QStringLiteral(" 出现 2 次")}));
  EXPECT_EQ(pages[1].defects, QStringList{QStringLiteral("缺页码：第 3 页")});
  EXPECT_EQ(pages[2].defects, (QStringList{QStringLiteral("图注字段缺失：") + id1 + QStringLiteral(" 缺 时间"),
                                           QStringLiteral("图注字段缺失：") + id1 + QStringLiteral(" 缺 日期")}));
  EXPECT_EQ(pages[3].defects, (QStringList{QStringLiteral("图注字段缺失：") + id1 + QStringLiteral(" 缺 时间"),
                                           QStringLiteral("图注字段缺失：") + id1 + QStringLiteral(" 缺 日期"),
                                           QStringLiteral("图注字段缺失：") + id2 + QStringLiteral(" 缺 时间")}));
  EXPECT_TRUE(pages[4].defects.isEmpty());
}

TEST(LayoutSelfCheck, BooksThatDoNotFitTheSheetAreReported) {
  // The folio's fixed positions suit a tall trim: on 297 × 210 the cover's lines leave the sheet.
  const auto landscape = makePages(book(16, LayoutDirection::whitespace, {297, 210, 3, 300}));
  // The sheet is 210 + 6 + 10 = 226 mm high here, so a line at y 238 is wholly below it. The
  // filter looks for the start of the message because the rest depends on the text.
  EXPECT_FALSE(landscape.front().defects.filter(QStringLiteral("元素超出 MediaBox：text(rect: MMRect(x: 32.0, y: 238.0")).isEmpty())
      << landscape.front().defects.join(u'\n').toStdString();
  // The grid cover photo reaches y 280 on the 276 mm sheet of the default trim.
  const auto grid = makePages(book(4, LayoutDirection::editorial));
  // The photo runs from 23 to 23 + 257 = 280, while the bleed box ends at 5 + 266 = 271.
  EXPECT_TRUE(grid.front().defects.contains(
      QStringLiteral("图片进入标记区：MMRect(x: 94.0, y: 23.0, width: 104.0, height: 257.0)")));

  // A title far wider than the sheet: its box fits, its line does not.
  PortfolioBookSpec longTitle = book(4, LayoutDirection::whitespace);
  // The self-check has to look at the lines as well as the box: the title's box lies on the sheet,
  // but 300 characters set in one line do not.
  longTitle.title = QString(300, QChar(u'长'));
  const auto pages = makePages(longTitle);
  EXPECT_FALSE(pages.front().defects.filter(QStringLiteral("元素超出 MediaBox：text(rect: MMRect(x: 32.0, y: 220.0")).isEmpty());

  // An emoji-only title lays out, and fits.
  PortfolioBookSpec emoji = book(4, LayoutDirection::cinematic);
  emoji.title = QStringLiteral("🌊🌲⛰️👨‍👩‍👧");
  const auto emojiPages = makePages(emoji);
  ASSERT_FALSE(emojiPages.empty());
  EXPECT_TRUE(emojiPages.front().defects.filter(QStringLiteral("MediaBox")).isEmpty());
}

TEST(PageSequence, OrderSectionsAndRefusals) {
  PortfolioBookSpec spec = book(3, LayoutDirection::whitespace);
  spec.works[0].order = 3;
  spec.works[1].order = 1;
  spec.works[2].order = 1;
  const std::vector<PortfolioWork> sorted = sortedByOrder(spec.works);
  EXPECT_EQ(sorted[0].path, spec.works[1].path);
  // Equal orders are sorted stably, so the second work stays ahead of the third.
  EXPECT_EQ(sorted[1].path, spec.works[2].path) << "equal orders keep their place";
  EXPECT_EQ(sorted[2].path, spec.works[0].path);

  // Five works: two in section A, three in B (frame numbers B on from A's count); one work: B alone.
  const auto five = makePages(book(5, LayoutDirection::cinematic));
  EXPECT_EQ(five[5].kind, PageKind::plate);
  // Section A's two plates take positions 5 and 6, so B's divider comes at 7.
  EXPECT_EQ(five[7].kind, PageKind::divider);
  const auto one = makePages(book(1, LayoutDirection::editorial));
  // With one work section A has no plates but keeps its divider, and B's divider follows directly.
  EXPECT_EQ(one[4].kind, PageKind::divider);
  EXPECT_EQ(one[5].kind, PageKind::divider);

  PortfolioBookSpec none = book(0, LayoutDirection::whitespace);
  EXPECT_TRUE(makePages(none).empty());

  const PortfolioBookSpec same = book(40, LayoutDirection::editorial);
  // The export time is fixed, so any difference between the two files could only come from the
  // layout. Laying out the same book twice has to give the same bytes.
  const BookExport a{same, makePages(same), QStringLiteral("2025-03-01T08:15:30Z")};
  const BookExport b{same, makePages(same), QStringLiteral("2025-03-01T08:15:30Z")};
  EXPECT_EQ(BookFile::encode(a), BookFile::encode(b));

  struct Case {
    PortfolioTrim trim;
    int works;
    LayoutDirection direction;
    const char* reason;  // "" when the book can be made
  };
  // A trim must be larger than the margins of its direction. A width of 40 is too small for the
  // folio's 24 + 24 = 48 mm but enough for the frame's 32, which is why the same trim is refused
  // once and accepted once. The last three rows each spoil one number: a NaN width, a negative
  // bleed and a resolution of 0.
  const Case cases[] = {
      {{210, 260, 3, 300}, 16, LayoutDirection::whitespace, ""},
      {{210, 260, 3, 300}, 0, LayoutDirection::whitespace, "画册里没有作品"},
      {{40, 260, 3, 300}, 4, LayoutDirection::whitespace, "成品尺寸 40 × 260 mm 小于版式的页边距（左右共 48 mm，上下共 52 mm）"},
      {{40, 260, 3, 300}, 4, LayoutDirection::cinematic, ""},
      {{210, 30, 3, 300}, 4, LayoutDirection::cinematic, "成品尺寸 210 × 30 mm 小于版式的页边距（左右共 32 mm，上下共 32 mm）"},
      {{std::nan(""), 260, 3, 300}, 4, LayoutDirection::editorial, "成品尺寸无效：nan × 260 mm"},
      {{210, 260, -1, 300}, 4, LayoutDirection::editorial, "出血无效：-1 mm"},
      {{210, 260, 3, 0}, 4, LayoutDirection::editorial, "分辨率无效：0 dpi"},
  };
  for (const Case& c : cases) {
    // No reason means that the book can be made; it is compared as an empty string, so one table
    // holds both outcomes.
    const auto why = refusal(book(c.works, c.direction, c.trim));
    EXPECT_EQ(why.value_or(QString()), QString::fromUtf8(c.reason)) << c.reason;
  }
}
