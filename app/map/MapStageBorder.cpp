/*
 * Lays an optional paper texture and a rounded hairline over its parent, the stage, and cuts the
 * stage to the same rounding. The paper painter is one per program, shared by all borders; without
 * it only the hairline is drawn.
 */
#include "MapStageBorder.h"

#include "design/Appearance.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Created on first use, so a painter can be set before any border exists.
MapStageBorder::PaperPainter& paperPainter() {
  static MapStageBorder::PaperPainter painter;
  return painter;
}
}  // namespace

void MapStageBorder::setPaperPainter(PaperPainter painter) { paperPainter() = std::move(painter); }
bool MapStageBorder::hasPaperPainter() { return bool(paperPainter()); }

MapStageBorder::MapStageBorder(QWidget* stage) : QWidget(stage) {
  setObjectName(QStringLiteral("map.stageBorder"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

// Needs a parent. The mask is a region of whole pixels taken at the stage's present size, so it
// does not follow a resize by itself.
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
  if (paperPainter()) {
    const bool dark = Appearance::shared().isDark();
    paperPainter()(p, QRectF(rect()), dark, dark ? kPaperDark : kPaperLight);
  }
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(0.10f);
  p.setPen(QPen(ink, 0.7));
  p.setBrush(Qt::NoBrush);
  // Half the pen inside, so the whole line stays within the clip.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), kRadius, kRadius);
}
