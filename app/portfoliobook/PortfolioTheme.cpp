#include "portfoliobook/PortfolioTheme.h"

using namespace Qt::StringLiterals;

PortfolioTheme PortfolioTheme::theme(LayoutDirection direction) {
  switch (direction) {
    case LayoutDirection::whitespace:
      return {"#F5F1E8", "#1B1A17", "#6B655C", "#D8D0C2", "#1B1A17", 28, 24, 24, 24, false};
    case LayoutDirection::cinematic:
      return {"#121312", "#F2EFE9", "#9A968D", "#33352F", "#F2EFE9", 16, 16, 16, 16, true};
    case LayoutDirection::editorial:
      return {"#F1F1ED", "#141514", "#5C5E5A", "#D5D5CE", "#2A2B29", 22, 20, 20, 20, false};
  }
  return {};
}
