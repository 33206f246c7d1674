#include "portfoliobook/BookPages.h"

#include "portfoliobook/PortfolioFontResolver.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

namespace {

QString mm(double value) { return QString::number(value, 'g', 6); }

QString sizeText(double w, double h) { return mm(w) + u" × "_s + mm(h) + u" mm"_s; }

QString facesText() {
  using namespace PortfolioFontResolver;
  QStringList faces;
  for (FontFamily family : {FontFamily::songti, FontFamily::sans, FontFamily::latin}) {
    const QString face = installedFamily(family);
    if (!faces.contains(face)) faces << face;
  }
  return faces.join(u" · "_s);
}

}  // namespace

QString bookYear(const PortfolioBookSpec& spec) {
  const QString head = spec.dateText.left(4);
  if (head.size() != 4) return {};
  for (QChar c : head) {
    if (c < u'0' || c > u'9') return {};
  }
  return head;
}

QString imprint(const PortfolioBookSpec& spec) {
  const QString year = bookYear(spec);
  return u"ORVANE EDITIONS · "_s + spec.author + (year.isEmpty() ? QString() : u" · "_s + year);
}

Rows colophonRows(const PortfolioBookSpec& spec) {
  const QString year = bookYear(spec);
  QString rights = u"© "_s + (year.isEmpty() ? QString() : year + u" "_s) + spec.author;
  rights = rights.trimmed() + u" · Orvane Editions"_s;
  return {{QStringLiteral("版本"), QStringLiteral("第一版 / First edition")},
          {QStringLiteral("纸张"), QStringLiteral("—")},
          {QStringLiteral("装订"), QStringLiteral("Single sheets")},
          {QStringLiteral("成品"), sizeText(spec.trim.widthMM, spec.trim.heightMM)},
          {QStringLiteral("输出"), u"sRGB · "_s + QString::number(spec.trim.dpi) + u" dpi"_s},
          {QStringLiteral("字体"), facesText()},
          {QStringLiteral("版权"), rights}};
}

Rows technicalRows(const PortfolioBookSpec& spec) {
  const MMSize bleed = spec.trim.bleedSizeMM();
  return {{QStringLiteral("纸张"), QStringLiteral("—")},
          {QStringLiteral("装订"), QStringLiteral("Single sheets 单页")},
          {QStringLiteral("成品尺寸"),
           sizeText(spec.trim.widthMM, spec.trim.heightMM) + u"（含出血 "_s + sizeText(bleed.width, bleed.height) + u"）"_s},
          {QStringLiteral("分辨率"), u"照片 "_s + QString::number(spec.trim.dpi) + u" dpi"_s},
          {QStringLiteral("色彩"), QStringLiteral("sRGB 输出")},
          {QStringLiteral("字体"), facesText()},
          {QStringLiteral("版次"), QStringLiteral("第一版 / First edition")}};
}

QString dateSpan(const std::vector<PortfolioWork>& works) {
  QStringList dates;
  for (const PortfolioWork& work : works) {
    if (auto date = dateCompact(work.captureISO)) dates << *date;
  }
  if (dates.isEmpty()) return {};
  std::sort(dates.begin(), dates.end());
  return dates.first() == dates.last() ? dates.first() : dates.first() + u" – "_s + dates.last();
}

std::vector<PortfolioWork> sortedByOrder(std::vector<PortfolioWork> works) {
  std::stable_sort(works.begin(), works.end(),
                   [](const PortfolioWork& a, const PortfolioWork& b) { return a.order < b.order; });
  return works;
}

const PortfolioWork& coverWork(const PortfolioBookSpec& spec) {
  for (const PortfolioWork& work : spec.works) {
    if (work.isCover) return work;
  }
  // Unmarked: the second by order, as designed; a book of one work shows that one.
  std::vector<size_t> order(spec.works.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return spec.works[a].order < spec.works[b].order; });
  return spec.works[order.size() >= 2 ? order[1] : order[0]];
}

PortfolioPage blankPage(int index, PageKind kind, const PortfolioTheme& theme) {
  PortfolioPage page;
  page.index = index;
  page.kind = kind;
  page.background = BackgroundSpec::solid(theme.paper);
  return page;
}

PortfolioPage openingSection(PortfolioPage divider, const std::vector<PortfolioWork>& section) {
  if (!section.empty()) divider.background = BackgroundSpec::photoDerived({}, section.front().path);
  return divider;
}

PortfolioPage makeColophon(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                           LayoutDirection direction) {
  PortfolioPage page = blankPage(index, PageKind::colophon, theme);
  const Rows rows = colophonRows(spec);
  for (size_t u = 0; u < rows.size(); ++u) {
    const double y = 60 + 9 * static_cast<double>(u);
    page.elements.push_back(PageElement::rule({C.x, y}, {C.maxX(), y}, 0.25, theme.line));
    page.elements.push_back(
        makeLine({C.x, y + 2.5, 60, 6}, rows[u].first, FontFamily::sans, 400, 7.5, 0.45, theme.sub, Align::left, 1.4));
    page.elements.push_back(makeLine({C.maxX() - 90, y + 2.5, 90, 6}, rows[u].second, FontFamily::latin, 400, 7.5,
                                     0.15, theme.ink, Align::right, 1.4));
  }
  page.elements.push_back(pageNumberElement(index, styleName(direction), theme, spec));
  return page;
}

PortfolioPage makeDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                          const QString& chapterNo, const QString& title, const QString& note) {
  PortfolioPage page = blankPage(index, PageKind::divider, theme);
  page.elements.push_back(makeLine({C.x, 120, C.width, 8}, u"CHAPTER "_s + chapterNo, FontFamily::latin, 400, 9, 1.98,
                                   theme.sub, Align::left, 1.3));
  page.elements.push_back(
      makeLine({C.x, 136, C.width, 16}, title, FontFamily::songti, 400, 26, 2.6, theme.ink, Align::left, 1.3));
  page.elements.push_back(PageElement::rule({C.x, 164}, {C.x + 18, 164}, 0.25, theme.mainRule));
  page.elements.push_back(makeText({C.x, 176, 96, 20},
                                   PortfolioFontResolver::wrapText(note, FontFamily::songti, 400, 10, 0.1, 96),
                                   FontFamily::songti, 400, 10, 0.1, theme.sub, Align::left, 1.7));
  page.elements.push_back(pageNumberElement(index, QStringLiteral("folio"), theme, spec));
  return page;
}

QHash<QString, int> makeWorkPageMap(const std::vector<PortfolioPage>& pages) {
  QHash<QString, int> map;
  for (const PortfolioPage& page : pages) {
    for (const PageElement& e : page.elements) {
      if (e.kind == PageElement::Kind::image) map.insert(e.sourcePath, page.index);
    }
  }
  return map;
}

std::vector<PortfolioPage> makeIndex(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C,
                                     int firstIndex, const std::vector<PortfolioWork>& works,
                                     const QHash<QString, int>& map, const QString& style) {
  const std::vector<PortfolioWork> sorted = sortedByOrder(works);
  const double colW = (C.width - 10) / 2;
  std::vector<PortfolioPage> pages;
  const size_t count = std::max<size_t>(1, (sorted.size() + kIndexEntriesPerPage - 1) / kIndexEntriesPerPage);
  for (size_t p = 0; p < count; ++p) {
    const int index = firstIndex + static_cast<int>(p);
    PortfolioPage page = blankPage(index, PageKind::index, theme);
    const size_t first = p * kIndexEntriesPerPage;
    const size_t last = std::min(sorted.size(), first + kIndexEntriesPerPage);
    for (size_t n = first; n < last; ++n) {
      const PortfolioWork& work = sorted[n];
      const size_t i = n - first;
      const double x = C.x + (i > 7 ? 1 : 0) * (colW + 10);
      const double y = 44 + 11 * static_cast<double>(i % 8);
      int shownOn = map.value(work.path, 0);
      if (shownOn == 0) page.defects << u"索引缺片映射："_s + work.id;
      page.elements.push_back(PageElement::rule({x, y}, {x + colW, y}, 0.25, theme.line));
      page.elements.push_back(makeLine({x, y + 3, 18, 6}, numbered("No.%02d", work.order), FontFamily::latin, 400, 8,
                                       0.48, theme.sub, Align::left, 1.4));
      const QString name = work.motif && !work.motif->isEmpty() ? *work.motif : printedName(work);
      page.elements.push_back(makeLine({x + 20, y + 3, colW - 58, 6}, name, FontFamily::songti, 400, 8, 0.16,
                                       theme.ink, Align::left, 1.4));
      page.elements.push_back(makeLine({x + colW - 38, y + 3, 20, 6}, spec.dateText, FontFamily::latin, 400, 8, 0.16,
                                       theme.sub, Align::center, 1.4));
      page.elements.push_back(makeLine({x + colW - 16, y + 3, 16, 6}, numbered("%02d", shownOn), FontFamily::latin,
                                       400, 8, 0.96, theme.sub, Align::right, 1.4));
    }
    page.elements.push_back(pageNumberElement(index, style, theme, spec));
    pages.push_back(std::move(page));
  }
  return pages;
}

PortfolioPage makeTechnical(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                            const QString& style) {
  PortfolioPage page = blankPage(index, PageKind::technical, theme);
  const Rows rows = technicalRows(spec);
  for (size_t t = 0; t < rows.size(); ++t) {
    const double y = 48 + 10 * static_cast<double>(t);
    page.elements.push_back(PageElement::rule({C.x, y}, {C.maxX(), y}, 0.25, theme.line));
    page.elements.push_back(
        makeLine({C.x, y + 3, 50, 6}, rows[t].first, FontFamily::sans, 400, 7.5, 0.45, theme.sub, Align::left, 1.4));
    page.elements.push_back(makeLine({C.x + 55, y + 3, C.width - 55, 6}, rows[t].second, FontFamily::latin, 400, 7.5,
                                     0.15, theme.ink, Align::left, 1.4));
  }
  page.elements.push_back(pageNumberElement(index, style, theme, spec));
  return page;
}

QString folioFamily(const std::optional<QString>& layout) {
  if (!layout) return QStringLiteral("field");
  if (*layout == u"plate-band"_s || *layout == u"plate-tall"_s) return QStringLiteral("band");
  if (*layout == u"plate-lowband"_s) return QStringLiteral("lowband");
  if (*layout == u"plate-small"_s) return QStringLiteral("small");
  if (*layout == u"plate-portrait"_s || *layout == u"plate-margin"_s) return QStringLiteral("portrait");
  return QStringLiteral("field");
}

MMRect folioFamilyRect(const QString& family, const MMRect& C) {
  double w = 128;
  double h = 160;
  if (family == u"portrait"_s) w = 132, h = 198;
  else if (family == u"small"_s) w = 112, h = 168;
  else if (family == u"band"_s) w = 150, h = 100;
  else if (family == u"lowband"_s) w = 150, h = 103;
  else if (family == u"square"_s) w = 124, h = 124;
  else if (family == u"panorama"_s) w = 194, h = 88;
  return {C.x + (C.width - w) / 2, 36, w, h};
}

}  // namespace PortfolioLayout
