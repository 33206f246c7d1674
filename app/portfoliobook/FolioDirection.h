#pragma once

#include "portfoliobook/BookPages.h"

// The folio direction ("Folio 素册"): light pages, photos framed inside wide margins, Song titles.
namespace PortfolioLayout {

std::vector<PortfolioPage> buildFolio(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                      const std::vector<PortfolioWork>& sectionA,
                                      const std::vector<PortfolioWork>& sectionB);
PortfolioPage makeFolioPlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                             const PortfolioWork& work, const QString& family, int number);
PortfolioPage makeFolioDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                               const PortfolioWork& left, const PortfolioWork& right, int leftNo, int rightNo);

}  // namespace PortfolioLayout
