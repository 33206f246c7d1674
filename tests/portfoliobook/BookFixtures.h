#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioPage.h"

#include "QStringPrinter.h"

#include <QStringList>

#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (const QString& s : list) *os << "\n  \"" << s.toStdString() << '"';
  *os << '}';
}

// Works and books for the layout tests: orders from 0 like the export sheet makes them, sizes
// cycling through landscape, portrait and square, every caption field present.
namespace BookFixtures {

PortfolioWork work(int order, int width = 6000, int height = 4000);
std::vector<PortfolioWork> works(int count);
PortfolioBookSpec book(int count, LayoutDirection direction, PortfolioTrim trim = {});
// The book with photos of the fixture's sizes scaled down to a tenth, written into dir where
// its works point; work n is filled with the colour of hue 40·n, saturation 120, value 200.
PortfolioBookSpec bookWithPhotos(const QString& dir, int count, LayoutDirection direction);
std::vector<int> indices(const std::vector<PortfolioPage>& pages);
std::vector<PageKind> kinds(const std::vector<PortfolioPage>& pages);
// The defects of every page, in order.
QStringList allDefects(const std::vector<PortfolioPage>& pages);
const PageElement* firstOf(const PortfolioPage& page, PageElement::Kind kind);
QString readText(const QString& path);

}  // namespace BookFixtures
