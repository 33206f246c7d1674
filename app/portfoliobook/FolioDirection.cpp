#include "portfoliobook/FolioDirection.h"

#include "portfoliobook/PortfolioFontResolver.h"

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

namespace {

PortfolioPage folioCover(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index) {
  PortfolioPage page = blankPage(index, PageKind::cover, theme);
  const double cx = C.x + C.width / 2;
  page.elements.push_back(workImage(coverWork(spec), {C.x + (C.width - 112) / 2, 38, 112, 168}));
  page.elements.push_back(
      makeLine({C.x, 220, C.width, 12}, spec.title, FontFamily::songti, 400, 27, 1.62, theme.ink, Align::center, 1.3));
  page.elements.push_back(makeLine({C.x, 238, C.width, 8}, spec.subtitle, FontFamily::latin, 400, 9, 1.62, theme.sub,
                                   Align::center, 1.3));
  page.elements.push_back(PageElement::rule({cx - 15, 254}, {cx + 15, 254}, 0.25, theme.line));
  page.elements.push_back(makeLine({C.x, 262, C.width, 8},
                                   u"ORVANE EDITIONS · "_s + spec.author + u" · "_s + spec.dateText.left(4),
                                   FontFamily::latin, 400, 8, 1.12, theme.sub, Align::center, 1.0));
  return page;
}

PortfolioPage folioHalfTitle(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index) {
  PortfolioPage page = blankPage(index, PageKind::halftitle, theme);
  page.elements.push_back(
      makeLine({C.x, 130, C.width, 10}, spec.place, FontFamily::latin, 400, 9, 1.98, theme.sub, Align::left, 1.3));
  page.elements.push_back(
      makeLine({C.x, 146, C.width, 16}, spec.title, FontFamily::songti, 400, 26, 2.6, theme.ink, Align::left, 1.3));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("folio"), theme, spec));
  return page;
}

// The book has no preface text of its own: the subtitle the user wrote stands as its paragraph.
PortfolioPage folioPreface(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index) {
  PortfolioPage page = blankPage(index, PageKind::preface, theme);
  page.elements.push_back(makeText({C.x, 48, 104, 60},
                                   PortfolioFontResolver::wrapText(spec.subtitle, FontFamily::songti, 400, 9.5, 0.095, 104),
                                   FontFamily::songti, 400, 9.5, 0.095, theme.sub, Align::left, 1.9));
  page.elements.push_back(
      makeLine({C.x, 130, 104, 8}, spec.author, FontFamily::songti, 400, 9.5, 0.095, theme.ink, Align::right, 1.9));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("folio"), theme, spec));
  return page;
}

PortfolioPage folioBackCover(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index) {
  PortfolioPage page = blankPage(index, PageKind::backcover, theme);
  page.elements.push_back(
      makeLine({C.x, 140, C.width, 12}, spec.title, FontFamily::songti, 400, 19, 1.14, theme.ink, Align::center, 1.3));
  page.elements.push_back(makeLine({C.x, 158, C.width, 8}, imprint(spec), FontFamily::latin, 400, 8, 1.12, theme.sub,
                                   Align::center, 1.0));
  return page;
}

}  // namespace

PortfolioPage makeFolioPlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                             const PortfolioWork& work, const QString& family, int number) {
  PortfolioPage page = blankPage(index, PageKind::plate, theme);
  const MMRect R = folioFamilyRect(family, C);
  page.elements.push_back(workImage(work, R));
  page.elements.push_back(makeCaptionElement(work, number, {R.x, R.maxY() + 4, R.width, 18}, theme, FontFamily::songti));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("folio"), theme, spec));
  return page;
}

PortfolioPage makeFolioDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                               const PortfolioWork& left, const PortfolioWork& right, int leftNo, int rightNo) {
  PortfolioPage page = blankPage(index, PageKind::diptych, theme);
  const std::pair<const PortfolioWork*, int> sides[] = {{&left, leftNo}, {&right, rightNo}};
  double x = C.x;
  for (const auto& [work, number] : sides) {
    page.elements.push_back(workImage(*work, {x, 40, 70, 100}));
    page.elements.push_back(makeCaptionElement(*work, number, {x, 144, 70, 18}, theme, FontFamily::songti));
    x = C.x + 82;
  }
  page.elements.push_back(pageNumberElement(index, QStringLiteral("folio"), theme, spec));
  return page;
}

// Pages are numbered in reading order. With sixteen works split eight and eight this is the
// book's plan of indices 1 to 24; other counts neither skip nor repeat an index.
std::vector<PortfolioPage> buildFolio(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                      const std::vector<PortfolioWork>& sectionA,
                                      const std::vector<PortfolioWork>& sectionB) {
  const MMRect C = contentRect(spec, theme);
  std::vector<PortfolioPage> pages;
  int next = 1;
  pages.push_back(folioCover(spec, theme, C, next++));
  pages.push_back(makeColophon(spec, theme, C, next++, LayoutDirection::whitespace));
  pages.push_back(folioHalfTitle(spec, theme, C, next++));
  pages.push_back(folioPreface(spec, theme, C, next++));
  pages.push_back(openingSection(
      makeDivider(spec, theme, C, next++, QStringLiteral("01"), QStringLiteral("I"), dateSpan(sectionA)), sectionA));
  for (size_t i = 0; i < sectionA.size(); ++i) {
    const PortfolioWork& w = sectionA[i];
    // The work of order 5 opens a pair; as the last of its section it has no partner and
    // stands on a plate of its own.
    if (w.order == 5 && i + 1 < sectionA.size()) {
      pages.push_back(makeFolioDiptych(spec, theme, C, next++, w, sectionA[i + 1], 5, 6));
      ++i;
    } else {
      pages.push_back(makeFolioPlate(spec, theme, C, next++, w, folioFamily(w.layout), w.order));
    }
  }
  pages.push_back(openingSection(
      makeDivider(spec, theme, C, next++, QStringLiteral("02"), QStringLiteral("II"), dateSpan(sectionB)), sectionB));
  for (const PortfolioWork& w : sectionB) {
    pages.push_back(makeFolioPlate(spec, theme, C, next++, w, folioFamily(w.layout), w.order));
  }
  for (PortfolioPage& page :
       makeIndex(spec, theme, C, next, spec.works, makeWorkPageMap(pages), QStringLiteral("folio"))) {
    next = page.index + 1;
    pages.push_back(std::move(page));
  }
  pages.push_back(makeTechnical(spec, theme, C, next++, QStringLiteral("folio")));
  pages.push_back(folioBackCover(spec, theme, C, next++));
  return pages;
}

}  // namespace PortfolioLayout
