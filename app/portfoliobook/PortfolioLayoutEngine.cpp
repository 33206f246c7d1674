#include "portfoliobook/PortfolioLayoutEngine.h"

#include "portfoliobook/FolioDirection.h"
#include "portfoliobook/FrameDirection.h"
#include "portfoliobook/GridDirection.h"
#include "portfoliobook/LayoutSelfCheck.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

std::optional<QString> refusal(const PortfolioBookSpec& spec) {
  const PortfolioTrim& trim = spec.trim;
  const auto mm = [](double v) { return QString::number(v, 'g', 6); };
  if (spec.works.empty()) return QStringLiteral("画册里没有作品");
  if (!std::isfinite(trim.widthMM) || !std::isfinite(trim.heightMM) || trim.widthMM <= 0 || trim.heightMM <= 0 ||
      trim.widthMM > 2000 || trim.heightMM > 2000)
    return u"成品尺寸无效："_s + mm(trim.widthMM) + u" × "_s + mm(trim.heightMM) + u" mm"_s;
  if (!std::isfinite(trim.bleedMM) || trim.bleedMM < 0 || trim.bleedMM > 50)
    return u"出血无效："_s + mm(trim.bleedMM) + u" mm"_s;
  if (trim.dpi < 72 || trim.dpi > 1200) return u"分辨率无效："_s + QString::number(trim.dpi) + u" dpi"_s;
  const PortfolioTheme theme = PortfolioTheme::theme(spec.direction);
  const double marginsW = theme.marginLeft + theme.marginRight;
  const double marginsH = theme.marginTop + theme.marginBottom;
  if (trim.widthMM <= marginsW || trim.heightMM <= marginsH)
    return u"成品尺寸 "_s + mm(trim.widthMM) + u" × "_s + mm(trim.heightMM) + u" mm 小于版式的页边距（左右共 "_s +
           mm(marginsW) + u" mm，上下共 "_s + mm(marginsH) + u" mm）"_s;
  return std::nullopt;
}

std::vector<PortfolioPage> makePages(const PortfolioBookSpec& spec) {
  const PortfolioTheme theme = PortfolioTheme::theme(spec.direction);
  const std::vector<PortfolioWork> works = sortedByOrder(spec.works);
  if (works.empty()) return {};
  const auto half = static_cast<std::ptrdiff_t>(works.size() / 2);
  const std::vector<PortfolioWork> sectionA(works.begin(), works.begin() + half);
  const std::vector<PortfolioWork> sectionB(works.begin() + half, works.end());
  std::vector<PortfolioPage> pages;
  switch (spec.direction) {
    case LayoutDirection::whitespace: pages = buildFolio(spec, theme, sectionA, sectionB); break;
    case LayoutDirection::cinematic: pages = buildFrame(spec, theme, sectionA, sectionB); break;
    case LayoutDirection::editorial: pages = buildGrid(spec, theme, sectionA, sectionB); break;
  }
  runSelfCheck(pages, spec, theme);
  return pages;
}

}  // namespace PortfolioLayout
