#include "BookFixtures.h"

#include "portfoliobook/BookPages.h"
#include "portfoliobook/FrameDirection.h"
#include "portfoliobook/GridDirection.h"
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include <QRegularExpression>

using namespace PortfolioLayout;
using BookFixtures::book;
using K = PageKind;

namespace {

std::vector<int> oneTo(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 1);
  return v;
}

// The caption numbers of the plates and diptychs in page order ("No. 05 · …").
std::vector<int> captionNumbers(const std::vector<PortfolioPage>& pages) {
  std::vector<int> out;
  for (const PortfolioPage& p : pages) {
    if (p.kind != K::plate && p.kind != K::diptych) continue;
    for (const PageElement& e : p.elements) {
      if (e.kind != PageElement::Kind::text || e.lines.empty()) continue;
      const QString s = e.lines.front().string;
      if (s.startsWith(QStringLiteral("No. "))) out.push_back(s.mid(4, 2).toInt());
    }
  }
  return out;
}

}  // namespace

TEST(BookDirections, SixteenWorksFillTheTwentyFourPagePlanInEveryDirection) {
  const std::vector<K> plan{K::cover, K::colophon, K::halftitle, K::preface, K::divider, K::plate, K::plate, K::plate,
                            K::plate, K::plate,    K::diptych,   K::plate,   K::divider, K::plate, K::plate, K::plate,
                            K::plate, K::plate,    K::plate,     K::plate,   K::plate,   K::index, K::technical,
                            K::backcover};
  std::vector<K> framePlan = plan;  // frame and grid pair positions 5 and 6: the diptych one page earlier
  framePlan[9] = K::diptych;
  framePlan[10] = K::plate;
  const struct {
    LayoutDirection direction;
    std::vector<K> kinds;
    std::vector<int> numbers;
  } cases[] = {
      {LayoutDirection::whitespace, plan, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {LayoutDirection::cinematic, framePlan, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {LayoutDirection::editorial, framePlan, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : cases) {
    const auto pages = makePages(book(16, c.direction));
    EXPECT_EQ(BookFixtures::indices(pages), oneTo(24)) << rawValue(c.direction).toStdString();
    EXPECT_EQ(BookFixtures::kinds(pages), c.kinds) << rawValue(c.direction).toStdString();
    EXPECT_EQ(captionNumbers(pages), c.numbers) << rawValue(c.direction).toStdString();
    for (const PortfolioPage& p : pages) {
      const PageElement* number = BookFixtures::firstOf(p, PageElement::Kind::pageNumber);
      if (number) {
        EXPECT_EQ(number->number, p.index);
      }
      if (p.kind != K::divider && p.kind != K::plate) {
        EXPECT_EQ(p.background, BackgroundSpec::solid(PortfolioTheme::theme(c.direction).paper));
      }
    }
  }
}

// The book form's background style shows on the section dividers, derived from the section's
// first photo, and on the frame direction's plates whose photo leaves the page above and below.
TEST(BookDirections, DividersAndFrameBandsCarryDerivedBackgrounds) {
  for (LayoutDirection direction :
       {LayoutDirection::whitespace, LayoutDirection::cinematic, LayoutDirection::editorial}) {
    const PortfolioBookSpec spec = book(16, direction);
    const auto pages = makePages(spec);
    const std::string label = rawValue(direction).toStdString();
    std::vector<QString> dividers;
    for (const PortfolioPage& p : pages) {
      if (p.kind == K::divider) {
        ASSERT_EQ(p.background.kind, BackgroundSpec::Kind::photoDerived) << label;
        dividers.push_back(p.background.sourcePhoto);
      }
      if (p.kind != K::plate) continue;
      const PageElement* photo = BookFixtures::firstOf(p, PageElement::Kind::image);
      const bool band = direction == LayoutDirection::cinematic && photo->rect.height < bleedRect(spec).height;
      EXPECT_EQ(p.background, band ? BackgroundSpec::photoDerived({}, photo->sourcePath)
                                   : BackgroundSpec::solid(PortfolioTheme::theme(direction).paper))
          << label << " page " << p.index;
    }
    EXPECT_EQ(dividers, (std::vector<QString>{spec.works[0].path, spec.works[8].path})) << label;
  }
  // One work: section A is empty, its divider keeps the paper.
  const auto single = makePages(book(1, LayoutDirection::whitespace));
  EXPECT_EQ(single[4].kind, K::divider);
  EXPECT_EQ(single[4].background.kind, BackgroundSpec::Kind::solid);
}

// Any count of works gives pages numbered 1…n in reading order, each work on exactly one plate,
// and an index entry for every work.
TEST(BookDirections, AnyCountNumbersPagesInOrderAndPlacesEveryWorkOnce) {
  for (LayoutDirection direction :
       {LayoutDirection::whitespace, LayoutDirection::cinematic, LayoutDirection::editorial}) {
    for (int n : {1, 2, 5, 10, 11, 12, 13, 17, 30, 200, 500}) {
      const PortfolioBookSpec spec = book(n, direction);
      const auto pages = makePages(spec);
      const std::string label = rawValue(direction).toStdString() + " " + std::to_string(n);
      EXPECT_EQ(BookFixtures::indices(pages), oneTo(static_cast<int>(pages.size()))) << label;
      const QStringList defects = BookFixtures::allDefects(pages);
      EXPECT_TRUE(defects.filter(QStringLiteral("重复上版")).isEmpty()) << label;
      EXPECT_TRUE(defects.filter(QStringLiteral("缺片")).isEmpty()) << label;
      EXPECT_TRUE(defects.filter(QStringLiteral("索引缺片映射")).isEmpty()) << label;
      EXPECT_TRUE(defects.filter(QStringLiteral("缺页码")).isEmpty()) << label;
      EXPECT_EQ(pages.front().kind, K::cover);
      EXPECT_EQ(pages.back().kind, K::backcover);
    }
  }
}

// Every printed line names a photo by its file: the folder it lies in (a user's home) is on no
// page, whether in a caption, a diptych's or a frame plate's, or the index.
TEST(BookDirections, PagesNameFilesNeverTheirFolders) {
  for (LayoutDirection direction :
       {LayoutDirection::whitespace, LayoutDirection::cinematic, LayoutDirection::editorial}) {
    const auto pages = makePages(book(17, direction));
    QStringList printed;
    for (const PortfolioPage& p : pages) {
      for (const PageElement& e : p.elements) {
        for (const TextLine& line : e.lines) printed << line.string;
      }
    }
    const std::string label = rawValue(direction).toStdString();
    EXPECT_TRUE(printed.filter(QStringLiteral("/photos")).isEmpty())
        << label << ": " << printed.filter(QStringLiteral("/photos")).join(u'|').toStdString();
    EXPECT_FALSE(printed.filter(QRegularExpression(QStringLiteral("^No\\. 0\\d · IMG_0004\\.jpg$"))).isEmpty())
        << label;
    if (direction != LayoutDirection::editorial) {  // the grid's index lists data, not names
      EXPECT_GE(printed.count(QStringLiteral("IMG_0016.jpg")), 1) << label << ": the index entry";
    }
  }
}

TEST(BookDirections, PairingEdgeCases) {
  // Twelve works: the folio's order-5 work closes section A and has no partner.
  const auto folio12 = BookFixtures::kinds(makePages(book(12, LayoutDirection::whitespace)));
  EXPECT_EQ(std::count(folio12.begin(), folio12.end(), K::diptych), 0);
  // Ten works: section A of five in frame and grid gives the fifth work its own plate.
  for (LayoutDirection direction : {LayoutDirection::cinematic, LayoutDirection::editorial}) {
    const auto pages = makePages(book(10, direction));
    const auto kinds = BookFixtures::kinds(pages);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::diptych), 0);
    EXPECT_EQ(captionNumbers(pages), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  }
  // An order-5 work followed by an order-9 one: the pair shows both, numbered 5 and 6.
  PortfolioBookSpec odd = book(16, LayoutDirection::whitespace);
  odd.works[6].order = 9;
  odd.works[9].order = 6;
  const auto pages = makePages(odd);
  const PortfolioPage& pair = pages[10];
  ASSERT_EQ(pair.kind, K::diptych);
  EXPECT_EQ(pair.elements[2].sourcePath, odd.works[9].path);
}

TEST(BookDirections, CoverWorkRule) {
  PortfolioBookSpec spec = book(3, LayoutDirection::whitespace);
  spec.works[0].isCover = false;
  spec.works[2].isCover = true;
  EXPECT_EQ(coverWork(spec).path, spec.works[2].path);
  spec.works[2].isCover = false;
  EXPECT_EQ(coverWork(spec).path, spec.works[1].path) << "the second by order";
  PortfolioBookSpec single = book(1, LayoutDirection::editorial);
  single.works[0].isCover = false;
  const auto pages = makePages(single);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(BookFixtures::firstOf(pages.front(), PageElement::Kind::image)->sourcePath, single.works[0].path);
}

TEST(BookDirections, FramePlateBandsAndFills) {
  const PortfolioTheme theme = PortfolioTheme::theme(LayoutDirection::cinematic);
  struct Case {
    PortfolioTrim trim;
    int w, h;
    MMRect rect;
    bool cropped;
  };
  const Case cases[] = {
      {{210, 260, 3, 300}, 6000, 4000, {5, 5 + (266 - 144) / 2.0, 216, 144}, false},
      {{297, 210, 3, 300}, 6000, 5000, {5, 5, 303, 216}, true},
      {{297, 210, 3, 300}, 6000, 4000, {5, 5 + (216 - 202) / 2.0, 303, 202}, false},
      {{210, 260, 3, 300}, 4000, 6000, {5, 5, 216, 266}, true},
      {{210, 260, 3, 300}, 0, 0, {5, 5, 216, 266}, false},
  };
  for (const Case& c : cases) {
    PortfolioBookSpec spec = book(1, LayoutDirection::cinematic, c.trim);
    const PortfolioPage page =
        makeFramePlate(spec, theme, spec.trim.bleedRect(), 6, BookFixtures::work(0, c.w, c.h), 1);
    const PageElement& image = page.elements.front();
    EXPECT_NEAR(image.rect.y, c.rect.y, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(image.rect.height, c.rect.height, 1e-9) << c.w << "x" << c.h;
    EXPECT_EQ(image.crop.has_value(), c.cropped) << c.w << "x" << c.h;
    EXPECT_EQ(page.elements.size(), 1u + 8 + 2 + 1);
  }
  // Diptych on 210 × 260 with 3 mm bleed: halves of 107 mm, captions at 24 and 115 mm.
  const PortfolioBookSpec spec = book(2, LayoutDirection::cinematic);
  const PortfolioPage pair =
      makeFrameDiptych(spec, theme, spec.trim.bleedRect(), 10, spec.works[0], spec.works[1], 5, 6);
  EXPECT_EQ(pair.elements[0].rect, (MMRect{5, 5, 107, 266}));
  EXPECT_EQ(pair.elements[3].rect, (MMRect{114, 5, 107, 266}));
  EXPECT_EQ(pair.elements[1].rect, (MMRect{24, 236, 87, 6}));
  EXPECT_EQ(pair.elements[4].rect, (MMRect{115, 236, 87, 6}));
  EXPECT_EQ(pair.elements[2].rect.width, 79);
  EXPECT_EQ(pair.elements[5].rect.width, 79);
}

TEST(BookDirections, GridPanelsAndIndex) {
  const PortfolioTheme theme = PortfolioTheme::theme(LayoutDirection::editorial);
  const PortfolioBookSpec spec = book(9, LayoutDirection::editorial);
  const MMRect C = contentRect(spec, theme);
  const PortfolioPage landscape = makeGridPlate(spec, theme, C, 6, BookFixtures::work(0, 6000, 4000), 1);
  EXPECT_EQ(landscape.elements[0].rect, (MMRect{C.x, C.y, 128, 85}));
  EXPECT_EQ(landscape.elements[2].rect, (MMRect{C.maxX() - 38, C.y, 38, 6}));
  const PortfolioPage square = makeGridPlate(spec, theme, C, 6, BookFixtures::work(0, 1000, 1000), 1);
  EXPECT_EQ(square.elements[0].rect, (MMRect{C.x, C.y, 104, 156}));
  EXPECT_EQ(square.elements[2].rect, (MMRect{C.x + 108, C.y, 62, 6}));

  PortfolioWork bare = BookFixtures::work(0);
  bare.camera.reset();
  bare.lens = QString();
  bare.focalMM = 34.5;
  bare.aperture = 11;
  bare.captureISO = QStringLiteral("2024-08-03");
  auto panelValues = [&](const PortfolioWork& w) {
    QStringList values;
    const auto rows = gridMetaRows(w, 1, theme, 0, 0, 62);
    for (size_t i = 4; i < rows.size(); i += 3) values << rows[i].lines.front().string;
    return values;
  };
  EXPECT_EQ(panelValues(bare), (QStringList{QStringLiteral("—"), QString(), QStringLiteral("35mm"),
                                            QStringLiteral("f/11.0"), QStringLiteral("400"), QStringLiteral("—")}))
      << "no stand-in camera; an empty lens stays empty";

  const auto index = makeGridIndex(spec, theme, C, 22, spec.works);
  ASSERT_EQ(index.size(), 1u);
  int images = 0;
  for (const PageElement& e : index[0].elements) images += e.kind == PageElement::Kind::image;
  EXPECT_EQ(images, 5);
  EXPECT_EQ(index[0].elements[4].lines.front().string, QStringLiteral("23mm · ISO 400"));
  const auto long_ = makeGridIndex(spec, theme, C, 22, BookFixtures::works(60));
  EXPECT_GT(long_.size(), 1u) << "rows stop above the thumbnails and go on over further pages";
}

TEST(BookDirections, SharedPages) {
  const PortfolioTheme theme = PortfolioTheme::theme(LayoutDirection::whitespace);
  PortfolioBookSpec spec = book(10, LayoutDirection::whitespace, {240, 240, 3, 240});
  const MMRect C = contentRect(spec, theme);
  const Rows rows = colophonRows(spec);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[3].second, QStringLiteral("240 × 240 mm")) << "the trim the book has";
  EXPECT_EQ(rows[4].second, QStringLiteral("sRGB · 240 dpi"));
  EXPECT_EQ(rows[6].second, QStringLiteral("© 2024 林岚 · Orvane Editions"));
  spec.dateText = QStringLiteral("夏天");
  spec.author.clear();
  EXPECT_EQ(colophonRows(spec)[6].second, QStringLiteral("© · Orvane Editions"));
  EXPECT_EQ(imprint(spec), QStringLiteral("ORVANE EDITIONS · "));

  const PortfolioPage colophon = makeColophon(spec, theme, C, 2, LayoutDirection::editorial);
  std::vector<double> ruleYs;
  for (const PageElement& e : colophon.elements) {
    if (e.kind == PageElement::Kind::rule) ruleYs.push_back(e.from.y);
  }
  EXPECT_EQ(ruleYs, (std::vector<double>{60, 69, 78, 87, 96, 105, 114}));
  EXPECT_EQ(colophon.elements.back().style, QStringLiteral("grid"));

  const PortfolioPage divider = makeDivider(spec, theme, C, 5, QStringLiteral("01"), QStringLiteral("I"),
                                            QStringLiteral("溪水、桥岸与天光，记录上午的河谷。溪水、桥岸与天光，记录上午的河谷。"));
  const PageElement& note = divider.elements[3];
  ASSERT_GT(note.lines.size(), 1u);
  EXPECT_EQ(note.lines[0].yMM, 176);
  EXPECT_NEAR(note.lines[1].yMM - note.lines[0].yMM, 17 / kMMToPt, 1e-9);

  // Index: 10 works, 8 left and 2 right; a photo missing from the map shows 00 and a defect.
  QHash<QString, int> map;
  for (const PortfolioWork& w : spec.works) map.insert(w.path, 6 + w.order);
  map.remove(spec.works[3].path);
  const auto index = makeIndex(spec, theme, C, 22, spec.works, map, QStringLiteral("folio"));
  ASSERT_EQ(index.size(), 1u);
  const double colW = (C.width - 10) / 2;
  EXPECT_EQ(index[0].elements[5 * 8].from, (MMPoint{C.x + colW + 10, 44}));
  EXPECT_EQ(index[0].elements[5 * 9].from, (MMPoint{C.x + colW + 10, 55}));
  EXPECT_EQ(index[0].elements[5 * 3 + 4].lines.front().string, QStringLiteral("00"));
  EXPECT_EQ(index[0].defects, QStringList{QStringLiteral("索引缺片映射：") + spec.works[3].id});
  EXPECT_EQ(makeIndex(spec, theme, C, 22, BookFixtures::works(17), map, QStringLiteral("folio")).size(), 2u)
      << "the seventeenth entry goes on the next index page";

  std::vector<PortfolioPage> pages(2);
  pages[0].index = 7;
  pages[0].elements.push_back(PageElement::image({}, QStringLiteral("/a.jpg"), std::nullopt));
  pages[1].index = 12;
  pages[1].elements.push_back(PageElement::image({}, QStringLiteral("/a.jpg"), std::nullopt));
  EXPECT_EQ(makeWorkPageMap(pages).value(QStringLiteral("/a.jpg")), 12);

  EXPECT_EQ(folioFamily(QStringLiteral("plate-tall")), QStringLiteral("band"));
  EXPECT_EQ(folioFamily(QStringLiteral("Plate-Tall")), QStringLiteral("field"));
  EXPECT_EQ(folioFamily(std::nullopt), QStringLiteral("field"));
  EXPECT_EQ(folioFamilyRect(QStringLiteral("panorama"), {32, 0, 162, 10}), (MMRect{16, 36, 194, 88}));
}
