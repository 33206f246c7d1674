#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioPage.h"
#include "portfoliobook/PortfolioTheme.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The building blocks every page of the book is laid out with. All pure: the same arguments
// and installed fonts give the same elements.
namespace PortfolioLayout {

// One caption line before it is placed; no colour means the theme's `sub`.
struct TextLineSpec {
  QString string;
  FontFamily family = FontFamily::latin;
  double sizePT = 0;
  int weight = 400;
  double trackingPT = 0;
  std::optional<QString> color;
  Align align = Align::left;
};

MMRect contentRect(const PortfolioBookSpec& spec, const PortfolioTheme& theme);
MMRect mediaRect(const PortfolioBookSpec& spec);
MMRect bleedRect(const PortfolioBookSpec& spec);

// Lines placed in rect: line i at rect.y + i × size × lineHeight / kMMToPt, x by alignment
// (a centred line wider than the box starts at rect.x, a right-aligned one left of it).
PageElement makeText(const MMRect& rect, const QStringList& lines, FontFamily family, int weight, double sizePT,
                     double trackingPT, const QString& colorHex, Align align, double lineHeight);
// One line of text, the common case.
PageElement makeLine(const MMRect& rect, const QString& line, FontFamily family, int weight, double sizePT,
                     double trackingPT, const QString& colorHex, Align align, double lineHeight);

// The centred part of a photo (unit coordinates) with the target's proportions; nothing for
// unusable sizes.
std::optional<MMRect> cropFill(int sourceW, int sourceH, double targetW, double targetH);
// An image element of a work filling rect, cropped to it when the work has a pixel size.
PageElement workImage(const PortfolioWork& work, const MMRect& rect);

// The name a printed page gives a work: its file's name, never the folder it lies in (a book
// and its preview would show the user's home folder to every reader).
QString printedName(const PortfolioWork& work);
// "No. 07 · DSC_0007.jpg", then focal length · aperture · ISO · time, then place · date.
std::vector<TextLineSpec> captionLines(const PortfolioWork& work, int number, FontFamily titleFamily);
PageElement makeCaptionElement(const PortfolioWork& work, int number, const MMRect& rect,
                               const PortfolioTheme& theme, FontFamily family);
// The last 8 characters of a capture time of 19 or more ("07:41:09").
std::optional<QString> timeString(const std::optional<QString>& iso);
// The first 10 characters with "." for "-" ("2024.08.03").
std::optional<QString> dateCompact(const std::optional<QString>& iso);
QString focalText(double focalMM);     // "35mm", halves away from zero
QString apertureText(double aperture); // "f/2.8"
QString numbered(const char* format, int number);  // "No. %02d" and friends

PageElement pageNumberElement(int number, const QString& style, const PortfolioTheme& theme,
                              const PortfolioBookSpec& spec);

}  // namespace PortfolioLayout
