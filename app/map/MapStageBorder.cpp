#include "MapStageBorder.h"

#include <QPainter>
#include <QPainterPath>

MapStageBorder::MapStageBorder(QWidget* stage) : QWidget(stage) {
  setObjectName(QStringLiteral("map.stageBorder"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void MapStageBorder::clipToShape() {
  QWidget* stage = parentWidget();
  setGeometry(stage->rect());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(stage->rect()), kRadius, kRadius);
  stage->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void MapStageBorder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(0.10f);
  p.setPen(QPen(ink, 0.7));
  p.setBrush(Qt::NoBrush);
  // Half the pen inside, so the whole line stays within the clip.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), kRadius, kRadius);
}
