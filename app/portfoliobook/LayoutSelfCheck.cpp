#include "portfoliobook/LayoutSelfCheck.h"

#include "portfoliobook/PortfolioFontResolver.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

namespace {

QString elementText(const PageElement& e) { return e.describe().left(60); }

bool outside(const MMRect& r, const MMRect& box) {
  return r.x < box.x - 1 || r.y < box.y - 1 || r.maxX() > box.maxX() + 1 || r.maxY() > box.maxY() + 1;
}

}  // namespace

MMRect textExtent(const PageElement& text) {
  MMRect extent = text.rect;
  for (const TextLine& line : text.lines) {
    const double heightMM = line.sizePT * 1.3 / kMMToPt;
    // No glyph is wider than 1.3 em plus its spacing: a line whose bound stays inside its box
    // needs no measuring.
    const double boundMM = static_cast<double>(line.string.size()) *
                           (line.sizePT * 1.3 + 2 * std::abs(line.trackingPT)) / kMMToPt;
    const MMRect bound{line.xMM, line.yMM, boundMM, heightMM};
    if (bound.x >= extent.x && bound.maxX() <= extent.maxX() && bound.y >= extent.y && bound.maxY() <= extent.maxY())
      continue;
    const QFont font = PortfolioFontResolver::font(line.family, line.weight, line.sizePT, line.trackingPT);
    const double widthMM = PortfolioFontResolver::measureWidth(line.string, font, line.trackingPT) / kMMToPt;
    extent = extent.united({line.xMM, line.yMM, widthMM, heightMM});
  }
  return extent;
}

void runSelfCheck(std::vector<PortfolioPage>& pages, const PortfolioBookSpec& spec, const PortfolioTheme&) {
  const MMRect media = spec.trim.mediaRect();
  const MMRect bleed = spec.trim.bleedRect();
  const MMPoint t = spec.trim.trimOrigin();
  const MMRect safe{t.x + 16, t.y + 16, spec.trim.widthMM - 32, spec.trim.heightMM - 32};
  const bool cinematic = spec.direction == LayoutDirection::cinematic;
  auto isPlate = [](const PortfolioPage& p) { return p.kind == PageKind::plate || p.kind == PageKind::diptych; };

  for (PortfolioPage& page : pages) {
    QStringList found;
    std::vector<MMRect> photos;
    std::vector<MMRect> texts;
    for (const PageElement& e : page.elements) {
      const MMRect r = e.bounds();
      const MMRect reach = e.kind == PageElement::Kind::text ? textExtent(e) : r;
      if (outside(reach, media)) found << u"元素超出 MediaBox："_s + elementText(e);
      if (e.kind == PageElement::Kind::image) {
        if (outside(r, bleed)) found << u"图片进入标记区："_s + BookFile::describe(r);
        photos.push_back(r);
      } else if (e.kind != PageElement::Kind::rule) {
        texts.push_back(r);
      }
    }
    if (!cinematic) {
      for (const MMRect& text : texts) {
        for (const MMRect& photo : photos) {
          if (text.intersects(photo, 0.5))
            found << u"文本与图片重叠："_s + BookFile::describe(text) + u" × "_s + BookFile::describe(photo);
        }
      }
    } else if (isPlate(page)) {
      for (const MMRect& text : texts) {
        if (outside(text, safe)) found << u"帧页文本超出安全边距："_s + BookFile::describe(text);
      }
    }
    page.defects << found;
  }

  if (!spec.works.empty() && !pages.empty()) {
    QHash<QString, int> placements;
    for (const PortfolioPage& page : pages) {
      if (!isPlate(page)) continue;
      for (const PageElement& e : page.elements) {
        if (e.kind == PageElement::Kind::image) ++placements[e.sourcePath];
      }
    }
    for (const PortfolioWork& work : spec.works) {
      const int n = placements.value(work.path, 0);
      if (n >= 2) pages.front().defects << u"重复上版：作品 "_s + work.id + u" 出现 "_s + QString::number(n) + u" 次"_s;
      else if (n == 0) pages.front().defects << u"缺片：作品 "_s + work.id + u" 未上图版"_s;
    }
  }

  QHash<QString, const PortfolioWork*> byPath;
  for (auto it = spec.works.rbegin(); it != spec.works.rend(); ++it) byPath.insert(it->path, &*it);
  for (PortfolioPage& page : pages) {
    if (!isPlate(page)) continue;
    for (const PageElement& e : page.elements) {
      if (e.kind != PageElement::Kind::image) continue;
      const PortfolioWork* work = byPath.value(e.sourcePath, nullptr);
      if (!work) continue;
      const qsizetype captured = work->captureISO ? work->captureISO->size() : 0;
      const std::pair<QString, bool> fields[] = {{u"焦距"_s, work->focalMM.has_value()},
                                                         {u"光圈"_s, work->aperture.has_value()},
                                                         {u"ISO"_s, work->iso.has_value()},
                                                         {u"时间"_s, captured > 18},
                                                         {u"地点"_s, work->place.has_value()},
                                                         {u"日期"_s, captured > 9}};
      for (const auto& [label, present] : fields) {
        if (!present) page.defects << u"图注字段缺失："_s + work->id + u" 缺 "_s + label;
      }
    }
  }

  for (PortfolioPage& page : pages) {
    if (page.kind == PageKind::cover || page.kind == PageKind::backcover) continue;
    const bool numbered = std::any_of(page.elements.begin(), page.elements.end(),
                                      [](const PageElement& e) { return e.kind == PageElement::Kind::pageNumber; });
    if (!numbered) page.defects << u"缺页码：第 "_s + QString::number(page.index) + u" 页"_s;
  }
}

}  // namespace PortfolioLayout
