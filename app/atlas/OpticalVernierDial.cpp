/*
 * Paints the dial's background from the outside in: thin ring, ticks, dashed ring, then the f-stop
 * texts. Sizes derive from one centre and the radius that the header computes from the frame, and
 * neutral colours are white or black at low alpha, chosen by theme. Painter state is saved first
 * and restored last, so the caller's pen, brush and font survive.
 */
#include "OpticalVernierDial.h"

#include "design/ColorMix.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

void OpticalVernierDial::paint(QPainter& p, const QRectF& frame, bool isDark, const QColor& accent) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = frame.center();
  const qreal R = radius(frame.size());
  const QColor base = isDark ? QColor(Qt::white) : QColor(Qt::black);

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ColorMix::withAlpha(base, isDark ? 0.14 : 0.12), 0.8));
  p.drawEllipse(c, R, R);

  for (int i = 0; i < 72; ++i) {
    // Subtracting 90 puts tick 0 at 12 o'clock; as y grows downwards, rising angles run clockwise.
    // Tick 18 gives 0°, which is 3 o'clock.
    const qreal theta = (i * 5.0 - 90.0) * M_PI / 180.0;
    qreal length = 4;
    QPen pen(ColorMix::withAlpha(base, 0.14), 0.75);
    // Multiples of 9 are tested first because 9, 18 and the like also divide by 3 and would
    // otherwise get the middle style.
    if (i % 9 == 0) {
      length = 10;
      pen = QPen(ColorMix::withAlpha(accent, 0.85), 1.4);
    } else if (i % 3 == 0) {
      length = 6.5;
      pen = QPen(ColorMix::withAlpha(base, 0.28), 0.75);
    }
    const QPointF direction(std::cos(theta), std::sin(theta));
    p.setPen(pen);
    p.drawLine(c + direction * (R - length), c + direction * R);
  }

  QPen dashed(ColorMix::withAlpha(base, 0.08), 0.7);
  dashed.setCapStyle(Qt::FlatCap);
  dashed.setDashPattern({2 / 0.7, 5 / 0.7});  // Qt's dashes are in units of the pen width
  p.setPen(dashed);
  p.drawEllipse(c, 0.85 * R, 0.85 * R);

  const QFont font = DS::Font::system(8.5, QFont::DemiBold, DS::Font::Design::Monospaced);
  p.setFont(font);
  p.setPen(ColorMix::withAlpha(base, isDark ? 0.38 : 0.34));
  const QFontMetricsF metrics(font);
  // Leaves 4.5 between the labels and the 10 long major ticks.
  const qreal r = R - 14.5;
  const qreal h = metrics.height();
  // The anchor is the point of the text box named by the flags, so each label grows from its tick
  // towards the centre.
  const auto label = [&](const QString& text, QPointF anchor, Qt::Alignment align) {
    const qreal w = metrics.horizontalAdvance(text);
    QRectF box(0, 0, w, h);
    if (align & Qt::AlignTop) box.moveTop(anchor.y());
    if (align & Qt::AlignBottom) box.moveBottom(anchor.y());
    if (align & Qt::AlignVCenter) box.moveTop(anchor.y() - h / 2);
    if (align & Qt::AlignLeft) box.moveLeft(anchor.x());
    if (align & Qt::AlignRight) box.moveRight(anchor.x());
    if (align & Qt::AlignHCenter) box.moveLeft(anchor.x() - w / 2);
    p.drawText(box, Qt::AlignCenter, text);
  };
  label(QStringLiteral("f/1.4"), {c.x(), c.y() - r}, Qt::AlignTop | Qt::AlignHCenter);
  label(QStringLiteral("f/2.8"), {c.x() + r, c.y()}, Qt::AlignRight | Qt::AlignVCenter);
  label(QStringLiteral("f/5.6"), {c.x(), c.y() + r}, Qt::AlignBottom | Qt::AlignHCenter);
  label(QStringLiteral("f/11"), {c.x() - r, c.y()}, Qt::AlignLeft | Qt::AlignVCenter);
  p.restore();
}
