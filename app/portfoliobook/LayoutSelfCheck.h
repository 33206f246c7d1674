#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioPage.h"
#include "portfoliobook/PortfolioTheme.h"

#include <vector>

namespace PortfolioLayout {

// Appends what is wrong with a laid-out book to its pages' defects; moves nothing, never fails.
// Text is checked by the lines it carries as well as by its box, so a title too long for the
// sheet is reported even though its box fits.
void runSelfCheck(std::vector<PortfolioPage>& pages, const PortfolioBookSpec& spec, const PortfolioTheme& theme);

// The extent of a text element's lines as measured, united with its box.
MMRect textExtent(const PageElement& text);

}  // namespace PortfolioLayout
