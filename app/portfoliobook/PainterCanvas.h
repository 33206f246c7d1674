#pragma once

#include "portfoliobook/PortfolioCanvas.h"

#include <QFont>

class QPainter;

// A canvas on a QPainter whose user space is points (the PDF at 72 dpi, or an image painted
// with a scale); y grows downward from the top of the media box.
class PainterCanvas : public PortfolioCanvas {
 public:
  PainterCanvas(QPainter& painter, MMSize sizeMM);

  MMSize sizeMM() const override { return size_; }
  void fill(const QString& hex, const MMRect& rect, double alpha) override;
  void drawImage(const QImage& image, const MMRect& rect) override;
  void strokeLine(const QString& hex, MMPoint from, MMPoint to, double widthPT) override;
  void drawLine(const TextLine& line) override;
  void fillVerticalGradient(const QString& hex, const MMRect& rect, double fromAlpha, double toAlpha) override;

  // The line's font, or the fallback face for the whole line when the font lacks one of its
  // characters.
  static QFont resolveFont(const TextLine& line);

 private:
  QPainter& painter_;
  MMSize size_;
};
