#pragma once

#include "portfoliobook/BookEnums.h"

#include <QString>

// The colours and margins of one layout direction.
struct PortfolioTheme {
  QString paper;
  QString ink;
  QString sub;
  QString line;
  QString mainRule;
  double marginTop = 0;
  double marginBottom = 0;
  double marginLeft = 0;
  double marginRight = 0;
  bool fullBleed = false;

  bool operator==(const PortfolioTheme&) const = default;

  static PortfolioTheme theme(LayoutDirection direction);
};
