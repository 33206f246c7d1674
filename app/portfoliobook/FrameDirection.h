#pragma once

#include "portfoliobook/BookPages.h"

// The frame direction ("Frame 帧"): dark paper, photos over the whole bleed area, corner ticks,
// captions in a band at the foot of the picture.
namespace PortfolioLayout {

std::vector<PortfolioPage> buildFrame(const PortfolioBookSpec& spec, const PortfolioTheme& theme,
                                      const std::vector<PortfolioWork>& sectionA,
                                      const std::vector<PortfolioWork>& sectionB);
PortfolioPage makeFramePlate(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                             const PortfolioWork& work, int number);
PortfolioPage makeFrameDiptych(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                               const PortfolioWork& left, const PortfolioWork& right, int leftNo, int rightNo);
PortfolioPage makeFrameDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& B, int index,
                               const QString& chapterNo, const QString& title);
std::vector<PageElement> frameTicks(const PortfolioTheme& theme, const PortfolioBookSpec& spec);
// Focal length · aperture · ISO · time, then (withPlace) place · date, joined with " · ".
QString frameTechnicalLine(const PortfolioWork& work, bool withPlace);

}  // namespace PortfolioLayout
