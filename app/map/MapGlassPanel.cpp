#include "MapGlassPanel.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

MapGlassPanel::MapGlassPanel(DSSurface surface, QWidget* parent) : QFrame(parent), surface_(std::move(surface)) {
  setFrameStyle(QFrame::NoFrame);
  setAttribute(Qt::WA_TranslucentBackground);
  // The glass's contact shadow, drawn by an effect since it falls outside the widget.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 2);
  const auto tone = [shadow] { shadow->setColor(DS::Color::contactShadow.current()); };
  tone();
  connect(&Appearance::shared(), &Appearance::changed, shadow, tone);
  setGraphicsEffect(shadow);
}

void MapGlassPanel::setSurface(const DSSurface& surface) {
  surface_ = surface;
  update();
}

void MapGlassPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Its own shadow is the effect's: the surface draws fill, material and hairline only.
  surface_.paintBackground(p, QRectF(rect()));
  surface_.paintOverlay(p, QRectF(rect()));
}
