#include "portfoliobook/GridDirection.h"

#include "portfoliobook/PortfolioFontResolver.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

namespace {

const QString kUnknown = QStringLiteral("—");

void addTableRow(std::vector<PageElement>& out, const PortfolioTheme& theme, double x, double y, double w,
                 double labelW, const QString& label, const QString& value) {
  out.push_back(PageElement::rule({x, y}, {x + w, y}, 0.25, theme.line));
  out.push_back(makeLine({x, y + 3, labelW, 6}, label, FontFamily::sans, 400, 8, 0.48, theme.sub, Align::left, 1.3));
  out.push_back(makeLine({x + labelW + 2, y + 3, w - labelW - 2, 6}, value, FontFamily::latin, 400, 8, 0.16,
                         theme.ink, Align::right, 1.3));
}

PortfolioPage gridCover(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index) {
  PortfolioPage page = blankPage(index, PageKind::cover, theme);
  auto& e = page.elements;
  e.push_back(makeLine({C.x, 24, 62, 6}, QStringLiteral("ORVANE PORTFOLIO"), FontFamily::latin, 400, 8, 1.44,
                       theme.sub, Align::left, 1.0));
  e.push_back(PageElement::rule({C.x, 34}, {C.x + 62, 34}, 0.5, theme.mainRule));
  e.push_back(makeLine({C.x, 42, 62, 12}, spec.title, FontFamily::sans, 600, 19, 0.57, theme.ink, Align::left, 1.3));
  e.push_back(makeLine({C.x, 60, 62, 8}, spec.place, FontFamily::sans, 400, 8, 0.16, theme.sub, Align::left, 1.7));
  const std::pair<QString, QString> rows[] = {{QStringLiteral("拍摄日期"), spec.dateText},
                                              {QStringLiteral("作者"), spec.author},
                                              {QStringLiteral("版本"), QStringLiteral("第一版 / First edition")},
                                              {QStringLiteral("出版"), QStringLiteral("Orvane Editions")}};
  for (int i = 0; i < 4; ++i) {
    const double y = 80 + 10 * i;
    e.push_back(PageElement::rule({C.x, y}, {C.x + 62, y}, 0.25, theme.line));
    e.push_back(makeLine({C.x, y + 3, 22, 6}, rows[i].first, FontFamily::sans, 400, 8, 0.48, theme.sub, Align::left, 1.3));
    e.push_back(
        makeLine({C.x + 24, y + 3, 38, 6}, rows[i].second, FontFamily::latin, 400, 8, 0.16, theme.ink, Align::right, 1.3));
  }
  e.push_back(workImage(coverWork(spec), {C.maxX() - 104, 23, 104, 257}));
  return page;
}

}  // namespace

std::vector<PageElement> gridMetaRows(const PortfolioWork& work, int number, const PortfolioTheme& theme, double x,
                                      double y, double w) {
  std::vector<PageElement> out;
  out.push_back(makeLine({x, y, w, 6}, numbered("PLATE %02d", number), FontFamily::latin, 400, 8, 1.44, theme.sub,
                         Align::left, 1.3));
  out.push_back(PageElement::rule({x, y + 8}, {x + w, y + 8}, 0.5, theme.mainRule));
  const double L = std::min(w - 20, 24.0);
  const auto time = work.captureISO && work.captureISO->size() > 18 ? work.captureISO->right(8) : kUnknown;
  // Unknown data shows as "—"; the panel never stands in a camera or lens of its own.
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("相机"), work.camera.value_or(kUnknown)},
      {QStringLiteral("镜头"), work.lens.value_or(kUnknown)},
      {QStringLiteral("焦距"), work.focalMM ? focalText(*work.focalMM) : kUnknown},
      {QStringLiteral("光圈"), work.aperture ? apertureText(*work.aperture) : kUnknown},
      {QStringLiteral("ISO"), work.iso ? QString::number(*work.iso) : kUnknown},
      {QStringLiteral("时间"), time}};
  for (int i = 0; i < 6; ++i) addTableRow(out, theme, x, y + 14 + 9 * i, w, L, rows[i].first, rows[i].second);
  return out;
}

PortfolioPage makeGridPlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                            const PortfolioWork& work, int number) {
  PortfolioPage page = blankPage(index, PageKind::plate, theme);
  const bool landscape = work.orientation() == u"landscape"_s;
  const MMRect photo = landscape ? MMRect{C.x, C.y, 128, 85} : MMRect{C.x, C.y, 104, 156};
  const MMRect caption = landscape ? MMRect{C.x, C.y + 89, 128, 18} : MMRect{C.x, C.y + 160, 104, 18};
  page.elements.push_back(workImage(work, photo));
  page.elements.push_back(makeCaptionElement(work, number, caption, theme, FontFamily::sans));
  for (PageElement& e : landscape ? gridMetaRows(work, number, theme, C.maxX() - 38, C.y, 38)
                                  : gridMetaRows(work, number, theme, C.x + 108, C.y, 62))
    page.elements.push_back(std::move(e));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("grid"), theme, spec));
  return page;
}

PortfolioPage makeGridDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                              const PortfolioWork& main, const PortfolioWork& secondary, int mainNo, int secNo) {
  PortfolioPage page = blankPage(index, PageKind::diptych, theme);
  page.elements.push_back(workImage(main, {C.x, C.y, 104, 156}));
  page.elements.push_back(makeCaptionElement(main, mainNo, {C.x, C.y + 160, 104, 18}, theme, FontFamily::sans));
  page.elements.push_back(workImage(secondary, {C.maxX() - 62, C.y, 62, 92}));
  page.elements.push_back(
      makeCaptionElement(secondary, secNo, {C.maxX() - 62, C.y + 96, 62, 18}, theme, FontFamily::sans));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("grid"), theme, spec));
  return page;
}

PortfolioPage makeGridDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                              const QString& chapterNo, const QString& title) {
  PortfolioPage page = blankPage(index, PageKind::divider, theme);
  page.elements.push_back(makeLine({C.x, 120, 62, 6}, u"CHAPTER "_s + chapterNo, FontFamily::latin, 400, 8, 1.44,
                                   theme.sub, Align::left, 1.0));
  page.elements.push_back(PageElement::rule({C.x, 130}, {C.x + 62, 130}, 0.5, theme.mainRule));
  page.elements.push_back(
      makeLine({C.x, 142, C.width, 14}, title, FontFamily::sans, 600, 26, 0.78, theme.ink, Align::left, 1.3));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("grid"), theme, spec));
  return page;
}

int gridIndexRowsPerPage(const MMRect& C) {
  // Rows of 9 mm from C.y + 14 down to 2 mm above the thumbnails at C.maxY − 35.4.
  return std::max(1, static_cast<int>(std::floor((C.height - 14 - 35.4 - 2) / 9)));
}

std::vector<PortfolioPage> makeGridIndex(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C,
                                         int firstIndex, const std::vector<PortfolioWork>& works) {
  const std::vector<PortfolioWork> sorted = sortedByOrder(works);
  const size_t perPage = static_cast<size_t>(gridIndexRowsPerPage(C));
  const size_t count = std::max<size_t>(1, (sorted.size() + perPage - 1) / perPage);
  std::vector<PortfolioPage> pages;
  const double x = C.maxX() - 62;
  for (size_t p = 0; p < count; ++p) {
    PortfolioPage page = blankPage(firstIndex + static_cast<int>(p), PageKind::index, theme);
    auto& e = page.elements;
    e.push_back(makeLine({x, C.y, 62, 6}, QStringLiteral("INDEX"), FontFamily::latin, 400, 8, 1.44, theme.sub,
                         Align::left, 1.3));
    e.push_back(PageElement::rule({x, C.y + 8}, {C.maxX(), C.y + 8}, 0.5, theme.mainRule));
    const size_t first = p * perPage;
    for (size_t n = first; n < std::min(sorted.size(), first + perPage); ++n) {
      const PortfolioWork& work = sorted[n];
      const double y = C.y + 14 + 9 * static_cast<double>(n - first);
      QStringList data;
      if (work.focalMM) data << focalText(*work.focalMM);
      if (work.iso) data << u"ISO "_s + QString::number(*work.iso);
      e.push_back(PageElement::rule({x, y}, {C.maxX(), y}, 0.25, theme.line));
      e.push_back(makeLine({x, y + 3, 24, 6}, numbered("No.%02d", work.order), FontFamily::latin, 400, 8, 0.48,
                           theme.sub, Align::left, 1.3));
      e.push_back(makeLine({C.maxX() - 36, y + 3, 36, 6}, data.join(u" · "_s), FontFamily::latin, 400, 8, 0.16,
                           theme.ink, Align::right, 1.3));
    }
    if (p == 0) {
      for (size_t i = 0; i < std::min<size_t>(5, sorted.size()); ++i) {
        e.push_back(workImage(sorted[i], {C.x + 25.6 * static_cast<double>(i), C.maxY() - 35.4, 23.6, 35.4}));
      }
    }
    e.push_back(pageNumberElement(page.index, QStringLiteral("grid"), theme, spec));
    pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<PortfolioPage> buildGrid(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                     const std::vector<PortfolioWork>& sectionA,
                                     const std::vector<PortfolioWork>& sectionB) {
  const MMRect C = contentRect(spec, theme);
  std::vector<PortfolioPage> pages;
  int next = 1;
  pages.push_back(gridCover(spec, theme, C, next++));
  pages.push_back(makeColophon(spec, theme, C, next++, LayoutDirection::editorial));

  PortfolioPage half = blankPage(next++, PageKind::halftitle, theme);
  half.elements.push_back(makeLine({C.x, 120, 62, 6}, QStringLiteral("SECTION"), FontFamily::latin, 400, 8, 1.44,
                                   theme.sub, Align::left, 1.0));
  half.elements.push_back(PageElement::rule({C.x, 130}, {C.x + 62, 130}, 0.5, theme.mainRule));
  half.elements.push_back(
      makeLine({C.x, 140, C.width, 14}, spec.title, FontFamily::sans, 600, 26, 0.78, theme.ink, Align::left, 1.3));
  half.elements.push_back(pageNumberElement(half.index, QStringLiteral("grid"), theme, spec));
  pages.push_back(std::move(half));

  PortfolioPage preface = blankPage(next++, PageKind::preface, theme);
  preface.elements.push_back(makeText(
      {C.x, 48, 80, 80}, PortfolioFontResolver::wrapText(spec.subtitle, FontFamily::sans, 400, 9.5, 0.095, 80),
      FontFamily::sans, 400, 9.5, 0.095, theme.sub, Align::left, 1.9));
  preface.elements.push_back(makeLine({C.x + 90, 48, 80, 8}, spec.author, FontFamily::sans, 600, 9.5, 0.095, theme.ink,
                                      Align::right, 1.9));
  preface.elements.push_back(
      makeLine({C.x + 90, 62, 80, 8}, spec.place, FontFamily::latin, 400, 8, 0.16, theme.sub, Align::right, 1.9));
  preface.elements.push_back(pageNumberElement(preface.index, QStringLiteral("grid"), theme, spec));
  pages.push_back(std::move(preface));

  pages.push_back(
      openingSection(makeGridDivider(spec, theme, C, next++, QStringLiteral("01"), QStringLiteral("I")), sectionA));
  // Positions 4 and 5 of section A share a diptych; a fifth work with no sixth stands alone.
  for (size_t p = 0; p < sectionA.size(); ++p) {
    if (p == 4 && sectionA.size() >= 6) {
      pages.push_back(makeGridDiptych(spec, theme, C, next++, sectionA[4], sectionA[5], 5, 6));
      ++p;
    } else {
      pages.push_back(makeGridPlate(spec, theme, C, next++, sectionA[p], static_cast<int>(p + 1)));
    }
  }
  pages.push_back(
      openingSection(makeGridDivider(spec, theme, C, next++, QStringLiteral("02"), QStringLiteral("II")), sectionB));
  for (size_t q = 0; q < sectionB.size(); ++q) {
    pages.push_back(makeGridPlate(spec, theme, C, next++, sectionB[q], static_cast<int>(sectionA.size() + q + 1)));
  }
  for (PortfolioPage& page : makeGridIndex(spec, theme, C, next, spec.works)) {
    next = page.index + 1;
    pages.push_back(std::move(page));
  }
  pages.push_back(makeTechnical(spec, theme, C, next++, QStringLiteral("grid")));

  PortfolioPage back = blankPage(next++, PageKind::backcover, theme);
  back.elements.push_back(
      makeLine({C.x, 140, C.width, 10}, spec.title, FontFamily::sans, 600, 19, 0.57, theme.ink, Align::center, 1.3));
  back.elements.push_back(makeLine({C.x, 158, C.width, 6}, imprint(spec), FontFamily::latin, 400, 8, 0.96, theme.sub,
                                   Align::center, 1.0));
  pages.push_back(std::move(back));
  return pages;
}

}  // namespace PortfolioLayout
