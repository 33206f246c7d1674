#pragma once

#include "portfoliobook/BookEnums.h"

#include <QFont>
#include <QString>
#include <QStringList>

// The book's three families and the fonts that stand for them here. Measuring happens at 72 dpi,
// so one font pixel is one point, the unit of the page model and of the PDF.
namespace PortfolioFontResolver {

// The name the book's design calls a face by ("PingFangSC-Semibold"); only sans changes with weight.
QString postScriptName(FontFamily family, int weight);
QString fallbackName();  // "STHeiti"
// The installed family that stands for a design face: a Song serif, a Chinese sans, a Latin face.
QString installedFamily(FontFamily family);
QString installedFallbackFamily();
// The font of a family at a weight (600 or more is semibold) and size in points, with the run's
// letter spacing of trackingPT / size when tracking is not 0.
QFont font(FontFamily family, int weight, double sizePT, double trackingPT = 0);
QFont fallbackFont(int weight, double sizePT, double trackingPT = 0);
// The CSS font-family list of the HTML preview.
QString cssStack(FontFamily family);

// User-perceived characters (extended grapheme clusters).
int characterCount(const QString& text);
// Typographic advance of the run at the font's letter spacing, plus characters × trackingPT.
double measureWidth(const QString& text, const QFont& font, double trackingPT);
// The lines of a paragraph: break opportunities by the Unicode rules, then shortened one
// character at a time while a line is more than 0.5 pt wider than widthMM.
QStringList wrapText(const QString& text, FontFamily family, int weight, double sizePT, double trackingPT,
                     double widthMM);

}  // namespace PortfolioFontResolver
