#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioPage.h"

#include <QString>

#include <optional>
#include <vector>

namespace PortfolioLayout {

// Why a book form cannot make a book (no works, a trim that is not a size, a trim smaller
// than its direction's margins), in words for the user; nothing when it can.
std::optional<QString> refusal(const PortfolioBookSpec& spec);

// The whole book: works sorted by order (stable), cut into two sections (the first the smaller
// half), laid out in the book's direction, then self-checked. No works, no pages.
std::vector<PortfolioPage> makePages(const PortfolioBookSpec& spec);

}  // namespace PortfolioLayout
