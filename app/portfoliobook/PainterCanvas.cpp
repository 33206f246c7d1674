#include "portfoliobook/PainterCanvas.h"

#include "portfoliobook/PortfolioFontResolver.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRawFont>

namespace {

QColor color(const QString& hex, double alpha) {
  const Rgba c = PortfolioColor::rgba(hex);
  return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                          static_cast<float>(alpha));
}

QRectF points(const MMRect& r) { return {r.x * kMMToPt, r.y * kMMToPt, r.width * kMMToPt, r.height * kMMToPt}; }
QPointF points(MMPoint p) { return {p.x * kMMToPt, p.y * kMMToPt}; }

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, MMSize sizeMM) : painter_(painter), size_(sizeMM) {}

void PainterCanvas::fill(const QString& hex, const MMRect& rect, double alpha) {
  painter_.fillRect(points(rect), color(hex, alpha));
}

void PainterCanvas::drawImage(const QImage& image, const MMRect& rect) {
  painter_.drawImage(points(rect), image, QRectF(image.rect()));
}

void PainterCanvas::strokeLine(const QString& hex, MMPoint from, MMPoint to, double widthPT) {
  QPen pen(color(hex, 1));
  pen.setWidthF(widthPT);
  pen.setCapStyle(Qt::FlatCap);
  painter_.setPen(pen);
  painter_.drawLine(points(from), points(to));
}

QFont PainterCanvas::resolveFont(const TextLine& line) {
  const QFont font = PortfolioFontResolver::font(line.family, line.weight, line.sizePT, line.trackingPT);
  if (line.string.isEmpty()) return font;
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return font;
  for (const char32_t c : line.string.toUcs4()) {
    if (!raw.supportsCharacter(c)) return PortfolioFontResolver::fallbackFont(line.weight, line.sizePT, line.trackingPT);
  }
  return font;
}

void PainterCanvas::drawLine(const TextLine& line) {
  if (line.string.isEmpty()) return;
  const QFont font = resolveFont(line);
  painter_.setFont(font);
  painter_.setPen(color(line.colorHex, 1));
  const double ascent = QFontMetricsF(font, painter_.device()).ascent();
  painter_.drawText(QPointF(line.xMM * kMMToPt, line.yMM * kMMToPt + ascent), line.string);
}

void PainterCanvas::fillVerticalGradient(const QString& hex, const MMRect& rect, double fromAlpha, double toAlpha) {
  // Qt's PDF engine drops the alpha of a gradient's stops (one colour at two opacities printed
  // as a solid band): the ramp is drawn as a picture with an alpha channel instead, which the
  // PDF carries as a soft mask.
  constexpr int kSteps = 512;
  QImage ramp(2, kSteps, QImage::Format_ARGB32);
  for (int y = 0; y < kSteps; ++y) {
    const double t = static_cast<double>(y) / (kSteps - 1);
    const QRgb pixel = color(hex, fromAlpha + (toAlpha - fromAlpha) * t).rgba();
    ramp.setPixel(0, y, pixel);
    ramp.setPixel(1, y, pixel);
  }
  painter_.drawImage(points(rect), ramp, QRectF(ramp.rect()));
}
