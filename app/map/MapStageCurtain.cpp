/*
 * Turns the cover's opacity into visibility: any opacity above 0 shows the curtain and runs its
 * spinner, and 0 hides it and stops the spinner. Each step of the spinner's animation asks for a
 * repaint, which reads the current angle.
 */
#include "MapStageCurtain.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"

#include <QPainter>
#include <QPainterPath>

MapStageCurtain::MapStageCurtain(QWidget* parent) : MapStageCover(parent) {
  setObjectName(QStringLiteral("map.curtain"));
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MapStageCurtain::opacityApplied() {
  const bool shown = opacity() > 0;
  // Raised only on the way from hidden to shown, so the steps of a fade do not restack it.
  if (shown && isHidden()) {
    show();
    raise();
  }
  if (!shown && !isHidden()) hide();
  // The spinner turns only while someone can see it.
  if (shown && spin_.state() != QAbstractAnimation::Running) spin_.start();
  if (!shown) spin_.stop();
  update();
}

void MapStageCurtain::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(shape, QColor(0, 0, 0, int(0.9 * 255)));
  const QFont font = DS::Font::system(10.5, QFont::Medium);
  const QFontMetricsF metrics(font);
  const QString text = QStringLiteral("地图正在显影");
  // Spinner, gap and text are centred as one block: a text 13 px high makes 16 + 9 + 13 = 38, so
  // the block starts 19 px above the centre.
  const double spinner = 16, gap = 9, block = spinner + gap + metrics.height();
  const QPointF centre = rect().center();
  const double top = centre.y() - block / 2;
  DSActivitySpinner::paint(p, QRectF(centre.x() - spinner / 2, top, spinner, spinner), QColor(255, 255, 255, int(0.7 * 255)),
                           spin_.currentValue().toInt());
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, int(0.6 * 255)));
  p.drawText(QRectF(0, top + spinner + gap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
}
