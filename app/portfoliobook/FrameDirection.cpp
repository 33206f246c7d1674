#include "portfoliobook/FrameDirection.h"

#include "portfoliobook/PortfolioFontResolver.h"

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

namespace {

const QString kCaptionGrey = QStringLiteral("#D9D5CE");

PortfolioPage frameCover(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index) {
  const MMPoint t = spec.trim.trimOrigin();
  const double W = spec.trim.widthMM;
  const double H = spec.trim.heightMM;
  PortfolioPage page = blankPage(index, PageKind::cover, theme);
  page.elements.push_back(workImage(coverWork(spec), B));
  page.elements.push_back(makeLine({t.x + 16, t.y + 14, 120, 6}, QStringLiteral("ORVANE EDITIONS"), FontFamily::latin,
                                   400, 8, 1.44, theme.ink, Align::left, 1.3));
  page.elements.push_back(makeLine({t.x + 16, t.y + H - 46, W - 32, 14}, spec.title, FontFamily::sans, 300, 30, 1.2,
                                   theme.ink, Align::left, 1.3));
  page.elements.push_back(makeLine({t.x + 16, t.y + H - 28, W - 32, 6}, spec.subtitle, FontFamily::latin, 400, 9, 1.8,
                                   theme.sub, Align::left, 1.3));
  return page;
}

}  // namespace

std::vector<PageElement> frameTicks(const PortfolioTheme& theme, const PortfolioBookSpec& spec) {
  const MMPoint t = spec.trim.trimOrigin();
  const double L = t.x + 10;
  const double T = t.y + 10;
  const double R = t.x + spec.trim.widthMM - 10;
  const double F = t.y + spec.trim.heightMM - 10;
  const std::pair<MMPoint, MMPoint> ticks[] = {{{L, T}, {L, T + 6}}, {{L, T}, {L + 6, T}}, {{R, T}, {R, T + 6}},
                                               {{R - 6, T}, {R, T}}, {{L, F - 6}, {L, F}}, {{L, F}, {L + 6, F}},
                                               {{R, F - 6}, {R, F}}, {{R - 6, F}, {R, F}}};
  std::vector<PageElement> out;
  for (const auto& [from, to] : ticks) out.push_back(PageElement::rule(from, to, 0.5, theme.ink));
  return out;
}

QString frameTechnicalLine(const PortfolioWork& work, bool withPlace) {
  QStringList parts;
  if (work.focalMM) parts << focalText(*work.focalMM);
  if (work.aperture) parts << apertureText(*work.aperture);
  if (work.iso) parts << u"ISO "_s + QString::number(*work.iso);
  if (auto time = timeString(work.captureISO)) parts << *time;
  if (withPlace) {
    if (work.place) parts << *work.place;
    if (auto date = dateCompact(work.captureISO)) parts << *date;
  }
  return parts.join(u" · "_s);
}

PortfolioPage makeFramePlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                             const PortfolioWork& work, int number) {
  const MMPoint t = spec.trim.trimOrigin();
  const double W = spec.trim.widthMM;
  const double H = spec.trim.heightMM;
  PortfolioPage page = blankPage(index, PageKind::plate, theme);
  bool band = false;
  if (work.orientation() == u"landscape"_s) {
    const double a = static_cast<double>(work.pixelWidth) / std::max(work.pixelHeight, 1);
    const double h = B.width / a;
    if (h < B.height) {
      page.elements.push_back(
          PageElement::image({B.x, B.y + (B.height - h) / 2, B.width, h}, work.path, std::nullopt));
      // Above and below the band the page carries the photo on, derived from it.
      page.background = BackgroundSpec::photoDerived({}, work.path);
      band = true;
    }
  }
  if (!band) page.elements.push_back(workImage(work, B));
  for (PageElement& tick : frameTicks(theme, spec)) page.elements.push_back(std::move(tick));
  page.elements.push_back(makeLine({t.x + 16, t.y + H - 34, W - 32, 8},
                                   numbered("No. %02d", number) + u" · "_s + printedName(work), FontFamily::sans, 400,
                                   13, 0.78, theme.ink, Align::left, 1.4));
  page.elements.push_back(makeLine({t.x + 16, t.y + H - 25, W - 32, 6}, frameTechnicalLine(work, true),
                                   FontFamily::latin, 400, 7.5, 0.375, kCaptionGrey, Align::left, 1.7));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("frame"), theme, spec));
  return page;
}

PortfolioPage makeFrameDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                               const PortfolioWork& left, const PortfolioWork& right, int leftNo, int rightNo) {
  const MMPoint t = spec.trim.trimOrigin();
  const double W = spec.trim.widthMM;
  const double H = spec.trim.heightMM;
  PortfolioPage page = blankPage(index, PageKind::diptych, theme);
  const double half = (B.width - 2) / 2;
  struct Slot {
    const PortfolioWork* work;
    int number;
    MMRect rect;
    double captionX;
  };
  const Slot sides[] = {{&left, leftNo, {B.x, B.y, half, B.height}, t.x + 16},
                        {&right, rightNo, {B.x + half + 2, B.y, half, B.height}, t.x + W - 16 - (half - 20)}};
  for (const Slot& slot : sides) {
    page.elements.push_back(workImage(*slot.work, slot.rect));
    page.elements.push_back(makeLine({slot.captionX, t.y + H - 32, half - 20, 6},
                                     numbered("No. %02d", slot.number) + u" · "_s + printedName(*slot.work),
                                     FontFamily::sans, 400, 11, 0.66, theme.ink, Align::left, 1.4));
    const double width = std::min(194 - slot.captionX, half - 28);
    page.elements.push_back(makeLine({slot.captionX, t.y + H - 24, width, 6}, frameTechnicalLine(*slot.work, false),
                                     FontFamily::latin, 400, 7.5, 0.375, kCaptionGrey, Align::left, 1.7));
  }
  page.elements.push_back(pageNumberElement(index, QStringLiteral("frame"), theme, spec));
  return page;
}

PortfolioPage makeFrameDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                               const QString& chapterNo, const QString& title) {
  PortfolioPage page = blankPage(index, PageKind::divider, theme);
  page.elements.push_back(makeLine({B.x + 16, B.maxY() - 48, B.width - 32, 8}, u"CHAPTER "_s + chapterNo,
                                   FontFamily::latin, 400, 9, 1.98, theme.sub, Align::left, 1.3));
  page.elements.push_back(makeLine({B.x + 16, B.maxY() - 36, B.width - 32, 14}, title, FontFamily::sans, 300, 26, 1.56,
                                   theme.ink, Align::left, 1.3));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("frame"), theme, spec));
  return page;
}

std::vector<PortfolioPage> buildFrame(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                      const std::vector<PortfolioWork>& sectionA,
                                      const std::vector<PortfolioWork>& sectionB) {
  const MMRect C = contentRect(spec, theme);
  const MMRect B = bleedRect(spec);
  const MMPoint t = spec.trim.trimOrigin();
  const double W = spec.trim.widthMM;
  std::vector<PortfolioPage> pages;
  int next = 1;
  pages.push_back(frameCover(spec, theme, B, next++));
  pages.push_back(makeColophon(spec, theme, C, next++, LayoutDirection::cinematic));

  PortfolioPage half = blankPage(next++, PageKind::halftitle, theme);
  half.elements.push_back(makeLine({t.x + 16, 140, W - 32, 14}, spec.title, FontFamily::sans, 300, 30, 1.2, theme.ink,
                                   Align::center, 1.3));
  half.elements.push_back(pageNumberElement(half.index, QStringLiteral("frame"), theme, spec));
  pages.push_back(std::move(half));

  PortfolioPage preface = blankPage(next++, PageKind::preface, theme);
  preface.elements.push_back(makeText(
      {t.x + 16, 90, 120, 60}, PortfolioFontResolver::wrapText(spec.subtitle, FontFamily::sans, 400, 9.5, 0.095, 120),
      FontFamily::sans, 400, 9.5, 0.095, theme.sub, Align::left, 1.9));
  preface.elements.push_back(pageNumberElement(preface.index, QStringLiteral("frame"), theme, spec));
  pages.push_back(std::move(preface));

  pages.push_back(
      openingSection(makeFrameDivider(spec, theme, B, next++, QStringLiteral("01"), QStringLiteral("I")), sectionA));
  // Positions 5 and 6 of section A share a diptych; a fifth work with no sixth stands alone.
  for (size_t k = 1; k <= sectionA.size(); ++k) {
    if (k == 5 && sectionA.size() >= 6) {
      pages.push_back(makeFrameDiptych(spec, theme, B, next++, sectionA[4], sectionA[5], 5, 6));
    } else if (k == 6) {
      continue;
    } else {
      pages.push_back(makeFramePlate(spec, theme, B, next++, sectionA[k - 1], static_cast<int>(k)));
    }
  }
  pages.push_back(
      openingSection(makeFrameDivider(spec, theme, B, next++, QStringLiteral("02"), QStringLiteral("II")), sectionB));
  for (size_t j = 0; j < sectionB.size(); ++j) {
    pages.push_back(
        makeFramePlate(spec, theme, B, next++, sectionB[j], static_cast<int>(sectionA.size() + j + 1)));
  }
  for (PortfolioPage& page :
       makeIndex(spec, theme, C, next, spec.works, makeWorkPageMap(pages), QStringLiteral("frame"))) {
    next = page.index + 1;
    pages.push_back(std::move(page));
  }
  pages.push_back(makeTechnical(spec, theme, C, next++, QStringLiteral("frame")));

  PortfolioPage back = blankPage(next++, PageKind::backcover, theme);
  back.elements.push_back(makeLine({t.x + 16, 140, W - 32, 10}, spec.title, FontFamily::sans, 300, 19, 0.76, theme.ink,
                                   Align::center, 1.3));
  back.elements.push_back(makeLine({t.x + 16, 158, W - 32, 6}, imprint(spec), FontFamily::latin, 400, 8, 1.12,
                                   theme.sub, Align::center, 1.0));
  pages.push_back(std::move(back));
  return pages;
}

}  // namespace PortfolioLayout
