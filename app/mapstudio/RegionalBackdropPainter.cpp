/*
 * Draws the poster's line decoration and the small compass badge with plain QPainter calls, in
 * logical units with y growing downwards. RegionalBackdropPainter::paint() saves the painter,
 * draws the frame, then one regional motif picked by theme, and restores. The motif methods leave
 * their own pens and brushes set, so a caller that uses one directly must save and restore the
 * painter itself. Positions mix fixed distances from the edges with fractions of the size, while
 * pen widths are constants. Nothing is kept between calls, so equal arguments give the same
 * drawing.
 */
#include "RegionalBackdropPainter.h"

#include "design/DS.h"
#include "design/DSShadowCache.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
// Multiplies the alpha the colour already has instead of replacing it: a leaf of alpha 0.55 with
// 0.85 gives a stem of about 0.47.
QColor withOpacity(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}
QPen pen(const QColor& c, qreal width, Qt::PenCapStyle cap = Qt::FlatCap) {
  return QPen(c, width, Qt::SolidLine, cap, Qt::MiterJoin);
}
// Takes the pattern in painter units and by value, because it is rescaled in place. {6, 4} at
// width 0.9 becomes about {6.67, 4.44}, which Qt draws as 6 on and 4 off. The width must not be
// zero, and Qt wants an even number of entries.
QPen dashed(const QColor& c, qreal width, QList<qreal> pattern) {
  QPen p(c, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // Qt's dash lengths are in units of the pen width.
  for (qreal& v : pattern) v /= width;
  p.setDashPattern(pattern);
  return p;
}

constexpr double kPi = std::numbers::pi;

}  // namespace

void RegionalBackdropPainter::paint(QPainter& painter, QSizeF size, MapRegionTheme theme, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  paintFrame(painter, size, accent);
  // There is no default branch, so a theme without a case gets the frame alone.
  switch (theme) {
    case MapRegionTheme::JapanWashi: paintJapanUkiyoeMaple(painter, size); break;
    case MapRegionTheme::ChinaCeladon: paintChinaInkMountain(painter, size); break;
    case MapRegionTheme::SouthernSun: paintSouthernEucalyptus(painter, size); break;
    case MapRegionTheme::EuropePastel: paintEuropeRomanRelief(painter, size); break;
    case MapRegionTheme::EditorialGlobal: paintEditorialCompass(painter, size); break;
  }
  painter.restore();
}

void RegionalBackdropPainter::paintFrame(QPainter& painter, QSizeF size, const QColor& accent) {
  const qreal W = size.width(), H = size.height();
  // A brush left on the painter would fill both rounded rectangles and cover the map.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(rgb(0.30, 0.25, 0.20, 0.26), 1.4));
  painter.drawRoundedRect(QRectF(9, 9, W - 18, H - 18), 10, 10);
  painter.setPen(dashed(withOpacity(accent, 0.22), 0.9, {6, 4}));
  painter.drawRoundedRect(QRectF(15, 15, W - 30, H - 30), 7, 7);
}

std::vector<QPointF> RegionalBackdropPainter::japanWaveCentres(QSizeF size) {
  const qreal W = size.width(), H = size.height();
  std::vector<QPointF> centres;
  for (qreal x = 24; x < W - 24; x += 44) centres.emplace_back(x, H - 26);
  // Row B starts half a step (22) later and sits 16 higher, so its crests fall between those of
  // row A. At width 200 row A has x = 24, 68, 112, 156 and row B 46, 90, 134; at width 48 or less
  // both loops add nothing.
  for (qreal x = 46; x < W - 24; x += 44) centres.emplace_back(x, H - 42);
  return centres;
}

std::vector<QPointF> RegionalBackdropPainter::japanFlakes(QSizeF size) {
  // The lower bound of 1 keeps the modulo below from dividing by zero when a side is 40 or less.
  // At width 440 the range is 400, so flake 3 lands at (39 + 519) % 400 + 20 = 178.
  const int wi = std::max(1, int(size.width() - 40)), hi = std::max(1, int(size.height() - 40));
  std::vector<QPointF> flakes;
  for (int i = 0; i < 18; ++i) flakes.emplace_back((39 + 173 * i) % wi + 20, (71 + 229 * i) % hi + 20);
  return flakes;
}

void RegionalBackdropPainter::paintJapanUkiyoeMaple(QPainter& painter, QSizeF size) {
  const qreal W = size.width(), H = size.height();
  // Waves: three upper arcs, from 190° over 270° to 350° (y grows downwards).
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(rgb(0.20, 0.36, 0.50, 0.16), 1.1));
  for (const QPointF& c : japanWaveCentres(size)) {
    for (qreal r : {20.0, 14.0, 8.0}) {
      QPainterPath arc;
      // Qt counts angles anticlockwise, so the clockwise 190° is passed as -190 and the sweep as
      // -160, ending at -350. Without this move arcTo would first draw a line from the path's
      // origin.
      arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -190);
      arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -190, -160);
      painter.drawPath(arc);
    }
  }
  // The size is the radius that the outline factors multiply; the rotation is in radians, and 0
  // points the main tip straight up.
  struct Leaf {
    QPointF centre;
    qreal size, rotation;
    QColor colour;
  };
  const Leaf leaves[] = {
      {{W - 54, 128}, 22, -0.35, rgb(0.84, 0.24, 0.16, 0.55)}, {{W - 88, 102}, 15, 0.42, rgb(0.92, 0.44, 0.18, 0.48)},
      {{W - 36, 168}, 13, 0.9, rgb(0.78, 0.18, 0.15, 0.42)},   {{56, H - 128}, 21, 0.28, rgb(0.84, 0.24, 0.16, 0.5)},
      {{92, H - 102}, 14, -0.5, rgb(0.93, 0.52, 0.20, 0.44)},  {{42, 174}, 14, 0.65, rgb(0.95, 0.68, 0.72, 0.55)},
  };
  for (const Leaf& leaf : leaves) {
    QPainterPath outline;
    for (int k = 0; k < 14; ++k) {
      // Even steps are the seven tips and odd steps the notches between them. For size 22 the main
      // tip reaches 25.3, its two neighbours 21.1, the other tips 17.2 and the notches 7.9.
      const qreal f = k == 0 ? 1.15 : k % 2 == 1 ? 0.36 : (k == 2 || k == 12) ? 0.96 : 0.78;
      const qreal a = leaf.rotation + k * kPi / 7 - kPi / 2;
      const QPointF p = leaf.centre + QPointF(std::cos(a), std::sin(a)) * leaf.size * f;
      if (k == 0) outline.moveTo(p);
      else outline.lineTo(p);
    }
    outline.closeSubpath();
    painter.fillPath(outline, leaf.colour);
    // The stem runs opposite the main tip, through the notch at k = 7. Unrotated at size 22 it
    // ends 18.7 below the centre, past the notch at 7.9, so it shows outside the leaf.
    const QPointF stemEnd(leaf.centre.x() - leaf.size * 0.85 * std::sin(leaf.rotation),
                          leaf.centre.y() + leaf.size * 0.85 * std::cos(leaf.rotation));
    painter.setPen(pen(withOpacity(leaf.colour, 0.85), 1.2));
    painter.drawLine(leaf.centre, stemEnd);
  }
  // The pen of the last stem would otherwise outline every flake.
  painter.setPen(Qt::NoPen);
  painter.setBrush(rgb(0.88, 0.72, 0.30, 0.28));
  for (const QPointF& f : japanFlakes(size)) painter.drawRoundedRect(QRectF(f, QSizeF(4.5, 3)), 0.6, 0.6);
}

void RegionalBackdropPainter::paintEuropeRomanRelief(QPainter& painter, QSizeF size) {
  const qreal W = size.width(), H = size.height();
  const QColor ink = rgb(0.42, 0.36, 0.30, 0.26);
  const QColor stone = rgb(0.96, 0.93, 0.87, 0.55);
  for (qreal x : {23.0, W - 23}) {
    // The columns leave 120 units free above and below, so the height must exceed 240 for a shaft
    // to appear.
    const QRectF shaft(x - 6.5, 120, 13, H - 240);
    painter.fillRect(shaft, stone);
    // The base of the first column leaves a filled brush behind, which would tint the second shaft
    // and its scrolls.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(ink, 1));
    painter.drawRect(shaft);
    painter.setPen(pen(withOpacity(ink, 0.6), 0.7));
    for (qreal fx : {x - 3, x, x + 3}) painter.drawLine(QPointF(fx, 126), QPointF(fx, H - 126));
    // The two scrolls mirror each other about x, covering x - 12 to x - 3 and x + 3 to x + 12. The
    // inner ring shares the outer one's centre, as 2.5 + 4 / 2 = 9 / 2.
    for (qreal vx : {x - 12, x + 3}) {
      painter.setPen(pen(ink, 1.25));
      painter.drawEllipse(QRectF(vx, 112, 9, 9));
      painter.setPen(pen(ink, 0.9));
      painter.drawEllipse(QRectF(vx + 2.5, 114.5, 4, 4));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ink, 0.55));
    painter.drawRoundedRect(QRectF(x - 10, H - 120, 20, 8), 1.5, 1.5);
  }
  painter.setPen(dashed(withOpacity(ink, 0.28), 0.7, {4, 6}));
  const QPointF c(W * 0.5, H * 0.52);
  for (int i = 0; i < 12; ++i) {
    const qreal a = i * kPi / 6;
    const QPointF u(std::cos(a), std::sin(a));
    // Twelve rays, 30° apart, leave a clear disc of radius 120 in the middle. Their length does
    // not depend on the size.
    painter.drawLine(c + u * 120, c + u * 340);
  }
}

void RegionalBackdropPainter::paintChinaInkMountain(QPainter& painter, QSizeF size) {
  const qreal W = size.width(), H = size.height();
  QPainterPath range(QPointF(16, H - 16));
  // The control point only pulls the curve: halfway along, the first hill is at about H - 70, not
  // at H - 110.
  range.quadTo(QPointF(0.16 * W, H - 110), QPointF(0.36 * W, H - 46));
  range.quadTo(QPointF(0.52 * W, H - 92), QPointF(0.72 * W, H - 32));
  range.lineTo(QPointF(W - 16, H - 16));
  range.closeSubpath();
  painter.fillPath(range, rgb(0.22, 0.48, 0.44, 0.14));
  QPainterPath cloud(QPointF(W - 150, 120));
  cloud.cubicTo(QPointF(W - 120, 96), QPointF(W - 75, 132), QPointF(W - 42, 112));
  painter.strokePath(cloud, pen(rgb(0.16, 0.36, 0.38, 0.18), 2, Qt::RoundCap));
  for (const QPointF& bird : {QPointF(W - 110, 147), QPointF(W - 88, 158)}) {
    const qreal bx = bird.x(), by = bird.y();
    QPainterPath path(QPointF(bx - 8, by));
    // Each wing arches to about by - 3.5 and they meet at by - 2, which leaves the small dip
    // between them.
    path.quadTo(QPointF(bx - 4, by - 6), QPointF(bx, by - 2));
    path.quadTo(QPointF(bx + 4, by - 6), QPointF(bx + 8, by));
    painter.strokePath(path, pen(rgb(0.22, 0.24, 0.26, 0.45), 1.2));
  }
}

void RegionalBackdropPainter::paintSouthernEucalyptus(QPainter& painter, QSizeF size) {
  const qreal W = size.width(), H = size.height();
  const QColor leaf = rgb(0.34, 0.54, 0.44, 0.36);
  const QColor blossom = rgb(0.94, 0.74, 0.22, 0.58);
  for (const QPointF& start : {QPointF(W - 32, 118), QPointF(34, H - 120)}) {
    const qreal x = start.x(), y = start.y();
    const qreal f = W / 2 < x ? -1 : 1;  // both branches grow towards the middle
    QPainterPath twig(start);
    twig.quadTo(QPointF(x + 36 * f, y + 8), QPointF(x + 68 * f, y + 42));
    painter.strokePath(twig, pen(leaf, 1.4));
    painter.setPen(Qt::NoPen);
    for (int k = 1; k <= 4; ++k) {
      // Leaves step 15 across and 9 down, a straight line that stays close to the curved twig: the
      // fourth is at (60, 36) and the twig ends at (68, 42).
      const qreal g = 15.0 * k, h = 9.0 * k;
      painter.setBrush(leaf);
      painter.drawEllipse(QRectF(x + f * g - 9, y + h - 4, 18, 8));
      painter.setBrush(blossom);
      painter.drawEllipse(QRectF(x + f * g + 4 * f, y + h + 6, 6, 6));
    }
  }
}

void RegionalBackdropPainter::paintEditorialCompass(QPainter& painter, QSizeF size) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(dashed(rgb(0.32, 0.28, 0.24, 0.18), 0.8, {5, 7}));
  painter.drawEllipse(QPointF(size.width() / 2, size.height() / 2), 190, 190);
}

void CompassRoseBadge::paint(QPainter& painter, const QRectF& frame, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the diameter, so a 60 × 40 frame gets a centred disc of 40.
  const qreal d = std::min(frame.width(), frame.height());
  const QRectF disc(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d);
  // The shadow goes down before the disc, which then covers its middle.
  DSShadowCache::paint(painter, disc, d / 2, 6, QPointF(0, 2), rgb(0, 0, 0, 0.08));
  painter.setPen(Qt::NoPen);
  painter.setBrush(rgb(0.992, 0.98, 0.955, 0.92));
  painter.drawEllipse(disc);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(rgb(0.25, 0.22, 0.18, 0.22), 1));
  painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));  // inside the circle
  const QPointF c = frame.center();
  QPainterPath north;
  // Both needle halves share the 8 wide base at the centre. Their length is fixed at kNeedleHalf
  // and does not follow the frame.
  north.moveTo(c + QPointF(0, -kNeedleHalf));
  north.lineTo(c + QPointF(4, 0));
  north.lineTo(c + QPointF(-4, 0));
  north.closeSubpath();
  painter.fillPath(north, accent);
  QPainterPath south;
  south.moveTo(c + QPointF(0, kNeedleHalf));
  south.lineTo(c + QPointF(4, 0));
  south.lineTo(c + QPointF(-4, 0));
  south.closeSubpath();
  painter.fillPath(south, rgb(0.35, 0.34, 0.32, 0.42));
  painter.setPen(accent);
  painter.setFont(DS::Font::system(7.5, QFont::Bold, DS::Font::Design::Rounded));
  const QPointF letter = c + QPointF(0, -17);
  painter.drawText(QRectF(letter.x() - 8, letter.y() - 6, 16, 12), Qt::AlignCenter, QStringLiteral("N"));
  painter.restore();
}
