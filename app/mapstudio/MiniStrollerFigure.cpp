/*
 * Draws a small walking figure whose pose depends only on a frame, a gait phase and a facing, so
 * nothing is kept between calls. paintOverlay() turns the walker's point into a frame and hands
 * over to paint(), which renders the figure into an off-screen image, derives a soft shadow from
 * that image and draws the shadow, then the figure. The limb positions come from geometry(); the
 * remaining shapes are placed from the same centre and ground line, so the two must change
 * together.
 */
#include "MiniStrollerFigure.h"

#include "SoftShapeShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kInk = QColor::fromRgbF(0.18f, 0.17f, 0.16f);
const QColor kStraw = QColor::fromRgbF(0.96f, 0.78f, 0.34f);

// Offsets are fixed points, not fractions of the frame: a larger frame moves the figure but does
// not enlarge it. The ground ellipse ignores the bob and stays put while the pill, head and hat
// rise.
void drawFigure(QPainter& painter, const QRectF& frame, qreal stepPhase, bool facingLeft, const QColor& accent) {
  const auto g = MiniStrollerFigure::geometry(frame, stepPhase, facingLeft);
  const qreal c = frame.left() + 0.5 * frame.width();
  const qreal ground = frame.top() + 0.84 * frame.height();
  const qreal b = g.bob;
  painter.setPen(Qt::NoPen);
  QColor shadow = accent;
  shadow.setAlphaF(accent.alphaF() * 0.28f);
  painter.setBrush(shadow);
  painter.drawEllipse(QRectF(c - 13, ground - 4, 26, 9));
  painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
  painter.drawRoundedRect(QRectF(c - 12, ground - 38 - b, 24, 42), 12, 12);
  painter.setBrush(accent);
  painter.drawRoundedRect(g.backpack, 2.5, 2.5);
  painter.setBrush(kInk);
  painter.drawEllipse(QRectF(c - 4, ground - 33 - b, 8, 8));
  painter.setBrush(kStraw);
  painter.drawRoundedRect(QRectF(c - 7.5, ground - 34.5 - b, 15, 3), 1.5, 1.5);
  QPainterPath body(QPointF(c, ground - 25 - b));
  body.lineTo(g.hip);
  body.moveTo(g.hip);
  body.lineTo(g.leftFoot);
  body.moveTo(g.hip);
  body.lineTo(g.rightFoot);
  body.moveTo(QPointF(c, ground - 22 - b));
  body.lineTo(g.hand);
  painter.strokePath(body, QPen(kInk, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

MiniStrollerFigure::Geometry MiniStrollerFigure::geometry(const QRectF& frame, qreal stepPhase, bool facingLeft) {
  const qreal c = frame.left() + 0.5 * frame.width();
  const qreal ground = frame.top() + 0.84 * frame.height();
  // Feet slide along the ground in opposition and the bob peaks twice per cycle. At phase π/2 the
  // sine is 1: the left foot is at c + 5.5, the right at c − 5.5 and the body 2.4 higher; at phase
  // 0 the feet meet at c.
  const qreal s = std::sin(stepPhase);
  const qreal d = facingLeft ? -1 : 1;
  Geometry g;
  g.bob = std::abs(s) * 2.4;
  // The torso leans into the walking direction; the pack always sits behind.
  g.hip = {c - d, ground - 12 - g.bob};
  g.leftFoot = {c + 5.5 * s, ground};
  g.rightFoot = {c - 5.5 * s, ground};
  g.backpack = QRectF(facingLeft ? c + 1.5 : c - 8.5, ground - 23 - g.bob, 7, 10);
  g.hand = {c + d * (1.65 * s + 5.5), ground - 15 - g.bob};
  return g;
}

void MiniStrollerFigure::paint(QPainter& painter, const QRectF& frame, qreal stepPhase, bool facingLeft,
                               const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The figure's shadow: black at 0.18, radius 4, 2 points down, from its own shape.
  // Drawn at the device's pixels and the painter's own scale (a 2x export stays sharp).
  const qreal dpr = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) *
                    std::max<qreal>(1, std::hypot(painter.transform().m11(), painter.transform().m12()));
  // Room for the blur and for the pill, whose top at full bob lies at 40.32 − 38 − 2.4 = −0.08 in
  // a 48-high frame.
  const qreal margin = 8;
  const QRectF padded = frame.adjusted(-margin, -margin, margin, margin);
  QImage shape((padded.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  shape.setDevicePixelRatio(dpr);
  {
    // The inner scope ends this painter before the image is read for the shadow.
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    drawFigure(p, frame.translated(-padded.topLeft()), stepPhase, facingLeft, accent);
  }
  const QImage shadow = SoftShapeShadow::of(shape, 4, 0.18);
  painter.drawImage(padded.topLeft() + QPointF(0, 2), shadow);
  painter.drawImage(padded.topLeft(), shape);
  painter.restore();
}

QRectF MiniStrollerFigure::overlayFrame(QPointF position) {
  const QPointF centre = position + QPointF(24, -8);
  return {centre.x() - kWidth / 2, centre.y() - kHeight / 2, kWidth, kHeight};
}

void MiniStrollerFigure::paintOverlay(QPainter& painter, const std::optional<QPointF>& position, qreal stepPhase,
                                      bool facingLeft, const QColor& accent) {
  if (!position) return;
  paint(painter, overlayFrame(*position), stepPhase, facingLeft, accent);
}
