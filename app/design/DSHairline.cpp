/*
 * Paints a one-pixel rule, looking the colour up at each paint and letting the mouse through to
 * what lies beneath.
 */
#include "DSHairline.h"

#include "DS.h"

#include <QPainter>

DSHairline::DSHairline(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DSHairline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::hairline.current());
}
