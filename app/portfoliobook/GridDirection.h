#pragma once

#include "portfoliobook/BookPages.h"

// The grid direction ("Grid 辑"): a catalogue on pale paper, each photo beside a panel of its
// shooting data.
namespace PortfolioLayout {

std::vector<PortfolioPage> buildGrid(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                     const std::vector<PortfolioWork>& sectionA,
                                     const std::vector<PortfolioWork>& sectionB);
PortfolioPage makeGridPlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                            const PortfolioWork& work, int number);
PortfolioPage makeGridDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                              const PortfolioWork& main, const PortfolioWork& secondary, int mainNo, int secNo);
PortfolioPage makeGridDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                              const QString& chapterNo, const QString& title);
// Its rows stop above the strip of thumbnails; a longer list goes on over further index pages.
std::vector<PortfolioPage> makeGridIndex(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C,
                                         int firstIndex, const std::vector<PortfolioWork>& works);
int gridIndexRowsPerPage(const MMRect& C);
std::vector<PageElement> gridMetaRows(const PortfolioWork& work, int number, const PortfolioTheme& theme, double x,
                                      double y, double w);

}  // namespace PortfolioLayout
