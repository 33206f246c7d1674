/*
 * Paints the exposure curves of one picture below a caption row with three legend dots. setData
 * stores the heights and asks for a repaint; paintEvent then sends each list of heights through
 * curvePoints and draws the result as a filled area with an outline. Data is the only state kept,
 * so the points and paths are worked out again on each paint.
 */
#include "PhotoRGBHistogramView.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor srgb(qreal r, qreal g, qreal b, qreal a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

}  // namespace

PhotoRGBHistogramView::PhotoRGBHistogramView(QWidget* parent) : QWidget(parent) {
  // The height is fixed at 14 + 6 + 68 = 88, so a layout can change only the width.
  setFixedHeight(kCaptionHeight + kSpacing + kPanelHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PhotoRGBHistogramView::setData(RGBHistogramData data) {
  // Equal data stops here and costs no repaint.
  if (data == data_) return;
  data_ = std::move(data);
  update();
}

QList<QPointF> PhotoRGBHistogramView::curvePoints(const QList<qreal>& heights, qreal width, qreal height) {
  QList<QPointF> points;
  // The first bin stands at x 0 and the last at the full width, so n bins have n - 1 gaps between
  // them. The floor of 2 keeps the divisor at 1 for a single bin.
  const qsizetype step = std::max<qsizetype>(heights.size(), 2) - 1;
  for (qsizetype i = 0; i < heights.size(); ++i) {
    // y grows downwards, so the bar is taken off the height: at height 68 a bin of 0.5 gives 68 -
    // 62 * 0.5 = 37.
    points.append({width * qreal(i) / qreal(step), height - std::max((height - 6) * heights[i], 1.0)});
  }
  return points;
}

void PhotoRGBHistogramView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = width();

  // Caption and legend.
  const QFont caption = DS::Font::system(10, QFont::DemiBold);
  p.setFont(caption);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(0, 0, w, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("直方图"));
  const QColor legend[] = {srgb(0.95, 0.34, 0.30), srgb(0.24, 0.78, 0.44), srgb(0.30, 0.60, 0.96)};
  // Three dots of 5.5 and two gaps of 5 take 26.5, so the last dot ends at the right edge.
  qreal x = w - 3 * 5.5 - 2 * 5;
  for (const QColor& c : legend) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(x, (kCaptionHeight - 5.5) / 2, 5.5, 5.5));
    x += 5.5 + 5;
  }

  // Panel.
  const QRectF panel(0, kCaptionHeight + kSpacing, w, kPanelHeight);
  QPainterPath shape;
  shape.addRoundedRect(panel, 10, 10);
  // The rounded clip holds for the grid, curves and placeholder; restore() lifts it before the
  // border is drawn.
  p.save();
  p.setClipPath(shape);
  p.fillPath(shape, QColor(0, 0, 0, int(0.78 * 255)));
  p.setPen(QPen(QColor(255, 255, 255, int(0.08 * 255)), 0.6));
  for (qreal f : {0.25, 0.5, 0.75}) {
    p.drawLine(QPointF(panel.left() + panel.width() * f, panel.top() + 4),
               QPointF(panel.left() + panel.width() * f, panel.bottom() - 4));
  }
  if (!data_.isEmpty()) {
    struct Curve {
      const QList<qreal>* heights;
      QColor fill, stroke;
    } curves[] = {
        {&data_.luma, QColor(255, 255, 255, int(0.18 * 255)), QColor(255, 255, 255, int(0.45 * 255))},
        {&data_.red, srgb(0.96, 0.32, 0.28, 0.34), srgb(0.96, 0.38, 0.34, 0.85)},
        {&data_.green, srgb(0.24, 0.80, 0.45, 0.30), srgb(0.28, 0.84, 0.50, 0.82)},
        {&data_.blue, srgb(0.28, 0.58, 0.98, 0.32), srgb(0.36, 0.66, 1.00, 0.85)},
    };
    p.translate(panel.topLeft());
    // The luma area is painted first and lies under the translucent colour curves.
    for (const Curve& curve : curves) {
      const QList<QPointF> points = curvePoints(*curve.heights, panel.width(), panel.height());
      QPainterPath area(QPointF(0, panel.height()));
      for (const QPointF& point : points) area.lineTo(point);
      area.lineTo(panel.width(), panel.height());
      area.closeSubpath();
      p.fillPath(area, curve.fill);
      // front() needs at least one point, so an empty list gets no outline.
      if (points.isEmpty()) continue;
      QPainterPath outline(points.front());
      for (qsizetype i = 1; i < points.size(); ++i) outline.lineTo(points[i]);
      p.strokePath(outline, QPen(curve.stroke, 0.9));
    }
    p.translate(-panel.topLeft());
  } else {
    p.setFont(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced));
    p.setPen(QColor(255, 255, 255, int(0.38 * 255)));
    p.drawText(panel, Qt::AlignCenter, placeholderText());
  }
  p.restore();
  DSSurface::strokeInside(p, panel, 10, DS::Color::hairline.current(), 0.7);
}
