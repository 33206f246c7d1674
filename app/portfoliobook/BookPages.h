#pragma once

#include "portfoliobook/LayoutFrame.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// The pages every direction shares (colophon, divider, index, technical page), the map from
// photos to the pages that show them, the folio plate boxes, and the book's own texts.
namespace PortfolioLayout {

using Rows = std::vector<std::pair<QString, QString>>;

// The year a dateText starts with ("2024" of "2024 夏"), or "" when it starts with no year.
QString bookYear(const PortfolioBookSpec& spec);
// "ORVANE EDITIONS · author · 2024": the year only when the book has one.
QString imprint(const PortfolioBookSpec& spec);
// The edition as this export makes it: trim, resolution and the faces actually used.
Rows colophonRows(const PortfolioBookSpec& spec);
Rows technicalRows(const PortfolioBookSpec& spec);
// "2024.08.03 – 2024.08.05", the capture dates a section spans; "" when none has a date.
QString dateSpan(const std::vector<PortfolioWork>& works);
// The work the cover shows: the first marked one, else the second by order, else the first.
const PortfolioWork& coverWork(const PortfolioBookSpec& spec);
std::vector<PortfolioWork> sortedByOrder(std::vector<PortfolioWork> works);

PortfolioPage makeColophon(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                           LayoutDirection direction);
PortfolioPage makeDivider(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                          const QString& chapterNo, const QString& title, const QString& note);
QHash<QString, int> makeWorkPageMap(const std::vector<PortfolioPage>& pages);
// Two columns of eight entries a page; a longer list goes on over further index pages,
// numbered on from firstIndex.
std::vector<PortfolioPage> makeIndex(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C,
                                     int firstIndex, const std::vector<PortfolioWork>& works,
                                     const QHash<QString, int>& map, const QString& style);
inline constexpr int kIndexEntriesPerPage = 16;
PortfolioPage makeTechnical(const PortfolioBookSpec& spec, const PortfolioTheme& theme, const MMRect& C, int index,
                            const QString& style);

QString folioFamily(const std::optional<QString>& layout);
MMRect folioFamilyRect(const QString& family, const MMRect& C);

PortfolioPage blankPage(int index, PageKind kind, const PortfolioTheme& theme);
// A divider over a background derived from the first photo of the section it opens (the style
// the book form chose); a section without works leaves the divider its paper.
PortfolioPage openingSection(PortfolioPage divider, const std::vector<PortfolioWork>& section);

}  // namespace PortfolioLayout
