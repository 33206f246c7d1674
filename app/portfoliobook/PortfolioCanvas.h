#pragma once

#include "portfoliobook/BookUnits.h"
#include "portfoliobook/PortfolioPage.h"

#include <QImage>
#include <QString>

// The surface a page is painted on, in millimetres from the top-left corner of the media box;
// colours are "#RRGGBB". The PDF and the page snapshots implement it.
class PortfolioCanvas {
 public:
  virtual ~PortfolioCanvas() = default;
  virtual MMSize sizeMM() const = 0;
  virtual void fill(const QString& hex, const MMRect& rect, double alpha) = 0;
  virtual void drawImage(const QImage& image, const MMRect& rect) = 0;
  virtual void strokeLine(const QString& hex, MMPoint from, MMPoint to, double widthPT) = 0;
  virtual void drawLine(const TextLine& line) = 0;
  // One colour whose opacity runs from fromAlpha at the top edge to toAlpha at the bottom.
  virtual void fillVerticalGradient(const QString& hex, const MMRect& rect, double fromAlpha, double toAlpha) = 0;
};
